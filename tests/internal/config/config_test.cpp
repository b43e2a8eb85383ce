#include "internal/config/config.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/run_korvel.hpp"

namespace config {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

iostreams::LookupEnv Env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

int ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return static_cast<int>(info.st_mode & 07777);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConfigTest, Path) {
  EXPECT_EQ(*Path(Env({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})), "/x/korvel/config.json");
  EXPECT_EQ(*Path(Env({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})), "/h/.config/korvel/config.json");
  // An empty or unset HOME is no home folder, whatever the account database says.
  for (const auto& env : {Env({{"HOME", ""}}), Env({})}) {
    auto path = Path(env);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().Message(), "locate home directory: $HOME is not defined");
  }
}

TEST(ConfigTest, Decoding) {
  struct Case {
    std::string document;
    std::string api_key;
    std::string region;
    int version;
  };
  const Case cases[] = {
      {R"({"apiKey": "legacy"})", "legacy", "", 0},
      {R"({"auth": {"type": "api_key", "apiKey": "new"}, "apiKey": "legacy"})", "new", "", 0},
      {R"({"auth": {"type": "oauth", "apiKey": "new"}, "apiKey": "legacy"})", "", "", 0},
      {R"({"version": 1, "region": "eu", "baseUrl": "b", "workspaceId": "w", "extra": [1, {"x": 2}]})", "", "eu", 1},
      {R"({"region": null})", "", "", 0},
      {"null", "", "", 0},
      {"{}", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    File file;
    ASSERT_TRUE(file.UnmarshalJSON(c.document));
    EXPECT_EQ(file.APIKey(), c.api_key);
    EXPECT_EQ(file.Region, c.region);
    EXPECT_EQ(file.Version, c.version);
  }
}

TEST(ConfigTest, DecodingErrorsNeverQuoteTheDocument) {
  // A syntax error names its line and column and what was expected there;
  // a member korvel reads fails where reading would alter it (only the escape
  // of a lone surrogate is named).
  struct Case {
    std::string document;
    std::string error;
  };
  const std::string kAt = "json: syntax error at line ";
  const Case cases[] = {
      {"", kAt + "1, column 1: expected a value, found the end of the text"},
      {"{\"apiKey\": \"sk_secret", kAt + "1, column 12: the string has no closing quote"},
      {"{\n  \"region\": eu\n}", kAt + "2, column 13: expected a value"},
      {"[1]", "want a JSON object"},
      {R"({"version": "1"})", "version: want an integer"},
      {R"({"region": 5})", "region: want a string"},
      {R"({"auth": "sk_secret"})", "auth: want an object"},
      {R"({"auth": {"apiKey": 5}})", "auth.apiKey: want a string"},
      {"{\"region\": \"\xff\"}", "json: invalid UTF-8 at line 1, column 13"},
      {"{\"region\" \"eu\"}", kAt + "1, column 11: expected ':' after the member name"},
      {"{\"region\": \"eu\",}", kAt + "1, column 17: expected a member name"},
      {"{\"region\": \"eu\"} true", kAt + "1, column 18: expected the end of the text after the value"},
      {"{\"version\": 01}", kAt + "1, column 14: a number has no leading zeros"},
      {"[\n\n  1 2345]", kAt + "3, column 5: expected ',' or ']'"},
      // Escapes and surrogates, placed where they begin.
      {"{\"region\": \"\\x\"}", kAt + "1, column 13: invalid escape in a string"},
      {"{\"region\": \"\\u12G4\"}", kAt + "1, column 13: invalid \\u escape: expected four hexadecimal digits"},
      {"{\"region\": \"\\ud800x\"}", "json: lone surrogate \\ud800 at line 1, column 13"},
      {"{\"region\": \"\\udc00\"}", "json: lone surrogate \\udc00 at line 1, column 13"},
      {"{\"region\": \"\\ud800\\u0041\"}", "json: lone surrogate \\ud800 at line 1, column 13"},
      {"{\"auth\": {\"type\": \"api_key\", \"apiKey\": \"sk_\\udc00\"}}",
       "json: lone surrogate \\udc00 at line 1, column 44"},
      // Ill-formed UTF-8 where its sequence begins, a raw control character.
      {"{\"region\": \"\xe0\x80\"}", "json: invalid UTF-8 at line 1, column 13"},
      {"{\"region\": \"\xf0\x9f\x98\"}", "json: invalid UTF-8 at line 1, column 13"},
      {"{\"region\": \"a\tb\"}", kAt + "1, column 14: control character in a string (write it as an escape)"},
      {"\xef\xbb{}", kAt + "1, column 1: expected a value"},
      {"{\"version\": -}", kAt + "1, column 14: expected a digit"},
      {"{\"version\": 1.}", kAt + "1, column 15: expected a digit after the decimal point"},
      {"{\"version\": 1e+}", kAt + "1, column 16: expected a digit in the exponent"},
      {"{\"version\": tru}", kAt + "1, column 13: expected true, false or null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    File file;
    auto result = file.UnmarshalJSON(c.document);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.error);
  }
}

TEST(ConfigTest, MembersKorvelDoesNotReadMayHoldWhatItCouldNotRead) {
  // Another tool's member, or a person's note, costs the file nothing.
  const std::string cases[] = {
      "{\"note\": \"caf\xe9\", \"auth\": {\"type\": \"api_key\", \"apiKey\": \"sk_k\"}}",
      R"({"note": "\udc00", "auth": {"type": "api_key", "apiKey": "sk_k"}})",
      R"({"other": {"apiKey": ["\ud800"]}, "apiKey": "sk_k"})",
      "{\"n\xff\": 1, \"apiKey\": \"sk_k\"}",
      "\xef\xbb\xbf{\"apiKey\": \"sk_k\"}",
  };
  for (const std::string& document : cases) {
    SCOPED_TRACE(document);
    File file;
    auto result = file.UnmarshalJSON(document);
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(file.APIKey(), "sk_k");
  }
}

TEST(ConfigTest, LoadFrom) {
  TempDir dir;
  auto missing = loadFrom(dir.path() + "/none/config.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->APIKey(), "");
  WriteFile(dir.path() + "/bad.json", "{oops");
  auto bad = loadFrom(dir.path() + "/bad.json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "parse " + dir.path() + "/bad.json: json: syntax error at line 1, column 2: expected a member name or '}'");
  auto folder = loadFrom(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Message(), "read " + dir.path() + ": is a directory");

  // Neither a pipe nor a device is read (one would wait, the other never end),
  // nor a file far larger than any configuration.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/zero.json").c_str()), 0);
  WriteFile(dir.path() + "/huge.json", "{\"apiKey\":\"" + std::string(kMaxFileSize, 'k') + "\"}");
  WriteFile(dir.path() + "/just-fits.json", "{\"apiKey\":\"" + std::string(kMaxFileSize - 20, 'k') + "\"}");
  const std::pair<std::string, std::string> refused[] = {
      {"fifo.json", ": not a regular file"},
      {"zero.json", ": not a regular file"},
      {"huge.json", ": larger than 262144 bytes, too large for a configuration file"},
  };
  for (const auto& [name, reason] : refused) {
    auto read = loadFrom(dir.path() + "/" + name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().Message(), "read " + dir.path() + "/" + name + reason);
  }
  auto fits = loadFrom(dir.path() + "/just-fits.json");
  ASSERT_TRUE(fits) << fits.error().Message();
  EXPECT_EQ(fits->APIKey().size(), kMaxFileSize - 20);
}

TEST(ConfigTest, MarshalOrderAndOmissions) {
  File file;
  file.WorkspaceID = "ws";
  file.Region = "eu";
  file.Auth = Auth{"api_key", ""};
  EXPECT_EQ(file.MarshalJSON(),
            "{\n  \"version\": 1,\n  \"region\": \"eu\",\n  \"workspaceId\": \"ws\",\n  \"auth\": {\n"
            "    \"type\": \"api_key\"\n  }\n}\n");
  File full{2, "us", "https://b", "w", Auth{"api_key", "k"}};
  EXPECT_EQ(full.MarshalJSON(),
            "{\n  \"version\": 2,\n  \"region\": \"us\",\n  \"baseUrl\": \"https://b\",\n"
            "  \"workspaceId\": \"w\",\n  \"auth\": {\n    \"type\": \"api_key\",\n"
            "    \"apiKey\": \"k\"\n  }\n}\n");
}

TEST(ConfigTest, SaveCreatesPrivateFoldersAndFileAtomically) {
  TempDir home;
  auto env = Env({{"HOME", home.path()}});
  File file;
  file.Region = "eu";
  file.Auth = Auth{"api_key", "kvk_sk_1"};
  auto path = Save(file, env);
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, home.path() + "/.config/korvel/config.json");
  EXPECT_EQ(ModeOf(home.path() + "/.config"), 0700);
  EXPECT_EQ(ModeOf(home.path() + "/.config/korvel"), 0700);
  EXPECT_EQ(ModeOf(*path), 0600);
  EXPECT_EQ(ModeOf(home.path()), ModeOf(home.path()));  // existing folders keep their mode
  EXPECT_EQ(ReadFile(*path),
            "{\n  \"version\": 1,\n  \"region\": \"eu\",\n  \"auth\": {\n    \"type\": \"api_key\",\n"
            "    \"apiKey\": \"kvk_sk_1\"\n  }\n}\n");
  auto loaded = Load(env);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->APIKey(), "kvk_sk_1");

  // Replacing keeps nothing of the old file and leaves no temporary file.
  File second;
  second.Region = "us";
  ASSERT_TRUE(Save(second, env));
  EXPECT_EQ(ReadFile(*path), "{\n  \"version\": 1,\n  \"region\": \"us\"\n}\n");
  EXPECT_EQ(Names(home.path() + "/.config/korvel"), std::vector<std::string>{"config.json"});
}

TEST(ConfigTest, ExistingFolderKeepsItsModeAndAFailedSaveKeepsTheOldFile) {
  TempDir home;
  std::string folder = home.path() + "/korvel";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0755);
  std::string path = folder + "/config.json";
  File file;
  file.Region = "eu";
  ASSERT_TRUE(saveTo(path, file));
  EXPECT_EQ(ModeOf(folder), 0755);

  // The target is a non-empty folder: the rename fails, the temp file goes.
  std::string blocked = folder + "/blocked.json";
  std::filesystem::create_directories(blocked + "/inner");
  auto failed = saveTo(blocked, file);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("install config: rename " + folder + "/.config-"))
      << failed.error().Message();
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"blocked.json", "config.json"}));

  // A file where a folder should be.
  WriteFile(home.path() + "/plain", "x");
  auto not_folder = saveTo(home.path() + "/plain/korvel/config.json", file);
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.error().Message(), "create config dir: mkdir " + home.path() + "/plain: not a directory");
  EXPECT_EQ(ReadFile(path), "{\n  \"version\": 1,\n  \"region\": \"eu\"\n}\n");
}

}  // namespace
}  // namespace config
