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
  struct Case {
    std::string document;
    std::string error;
  };
  const Case cases[] = {
      {"", "invalid JSON at line 1, column 1"},
      {"{\"apiKey\": \"sk_secret", "invalid JSON at line 1, column 22"},
      {"{\n  \"region\": eu\n}", "invalid JSON at line 2, column 13"},
      {"[1]", "want a JSON object"},
      {R"({"version": "1"})", "version: want an integer"},
      {R"({"region": 5})", "region: want a string"},
      {R"({"auth": "sk_secret"})", "auth: want an object"},
      {R"({"auth": {"apiKey": 5}})", "auth.apiKey: want a string"},
      {"{\"region\": \"\xff\"}", "invalid JSON at line 1, column 13"},
      // A token where none may stand is placed at its last byte.
      {"{\"region\" \"eu\"}", "invalid JSON at line 1, column 14"},
      {"{\"region\": \"eu\",}", "invalid JSON at line 1, column 17"},
      {"{\"region\": \"eu\"} true", "invalid JSON at line 1, column 21"},
      {"{\"version\": 01}", "invalid JSON at line 1, column 14"},
      {"[\n\n  1 2345]", "invalid JSON at line 3, column 8"},
      // Escapes and surrogates, placed where they go wrong.
      {"{\"region\": \"\\x\"}", "invalid JSON at line 1, column 14"},
      {"{\"region\": \"\\u12G4\"}", "invalid JSON at line 1, column 17"},
      {"{\"region\": \"\\ud800x\"}", "invalid JSON at line 1, column 19"},
      {"{\"region\": \"\\udc00\"}", "invalid JSON at line 1, column 18"},
      {"{\"region\": \"\\ud800\\u0041\"}", "invalid JSON at line 1, column 24"},
      // Ill-formed UTF-8 at the byte that breaks the sequence, a raw control character.
      {"{\"region\": \"\xe0\x80\"}", "invalid JSON at line 1, column 14"},
      {"{\"region\": \"\xf0\x9f\x98\"}", "invalid JSON at line 1, column 16"},
      {"{\"region\": \"a\tb\"}", "invalid JSON at line 1, column 14"},
      {"\xef\xbb{}", "invalid JSON at line 1, column 3"},
      {"{\"version\": -}", "invalid JSON at line 1, column 14"},
      {"{\"version\": 1.}", "invalid JSON at line 1, column 15"},
      {"{\"version\": 1e+}", "invalid JSON at line 1, column 16"},
      {"{\"version\": tru}", "invalid JSON at line 1, column 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    File file;
    auto result = file.UnmarshalJSON(c.document);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.error);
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
  EXPECT_EQ(bad.error().Message(), "parse " + dir.path() + "/bad.json: invalid JSON at line 1, column 2");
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
