// `korvel webhooks verify`: the offline check of a delivery's signature.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/inputs.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/webhooks/family.hpp"
#include "internal/korvelx/webhook.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Consulted when --secret is empty, and named in the error shown when neither source gives a
// value.
constexpr std::string_view kWebhookSecretEnv = "KORVEL_WEBHOOK_SECRET";

// ---- webhooks verify --------------------------------------------------------------

// A webhook body: "-" is standard input, anything else a file or FIFO, read
// without a size limit (the signature covers every byte) a piece at a time
// into the verifier, so that no body is held whole.
Result<void> feedBody(const korvel::Context& context, const App& app, const std::string& path,
                      korvelx::WebhookVerifier& verifier) {
  KORVEL_TRY(InputFile file, InputFile::open(path, app.IO.In));
  // 1 << 16 is 65536 bytes. The one buffer is reused for each piece, so memory use stays the same
  // however long the body is.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    KORVEL_TRY(std::size_t count, file.read(context, buffer.data(), buffer.size()));
    // A count of zero means end of input. An empty body gets here on the first round, without a
    // call to Update, and still goes on to Finish.
    if (count == 0) return {};
    // Pass exactly count bytes, not the whole buffer: a short read leaves bytes of the previous
    // piece behind it, and those would change the computed signature.
    KORVEL_TRY(verifier.Update(std::string_view(buffer.data(), count)));
  }
}

// The flags write into these fields. The defaults of BodyFile and MaxAge are repeated where
// Configure registers the flags, so change both places together.
struct WebhooksVerifyOptions {
  std::string Secret;
  std::string Signature;
  std::string Timestamp;
  std::string BodyFile = "-";
  cmdtree::Duration MaxAge = std::chrono::minutes(5);
};

// Runs the verifier in its three steps: start with secret and timestamp, feed the body, finish
// with the signature. Both verdicts are written to the error stream, which leaves standard output
// empty.
Result<void> runWebhooksVerify(const korvel::Context& context, App& app, const WebhooksVerifyOptions& options) {
  // A secret given by flag wins over the environment. An explicit empty --secret counts as not
  // given and falls back to the variable.
  std::string secret = options.Secret.empty() ? app.Getenv(std::string(kWebhookSecretEnv)) : options.Secret;
  if (secret.empty()) {
    return korvel::Fail(fmt::format("signing secret required (--secret or {} env)", kWebhookSecretEnv));
  }
  palette colors = paletteFor(app.IO);
  // Splits a failed check in two: the specific reason goes to the error stream, while the caller
  // gets one fixed message. Failures to open or read the body do not pass through here and keep
  // their own text.
  auto invalid = [&](const korvel::Error& error) -> Result<void> {
    *app.IO.ErrOut << fmt::format("{} {}\n", colors.Red("✗"), error.Message());
    return korvel::Fail("signature invalid");
  };
  // The body is read before anything is checked, so that one that cannot be
  // read is told as such, not as a stale timestamp.
  KORVEL_TRY(korvelx::WebhookVerifier verifier, korvelx::WebhookVerifier::Start(secret, options.Timestamp));
  KORVEL_TRY(feedBody(context, app, options.BodyFile, verifier));
  // The clock is read after the body has ended, so time spent waiting for input counts towards the
  // age. A timestamp 4m50s old at the start is 5m05s old after a 15 second read, past the default
  // limit.
  auto verified = verifier.Finish(options.Signature, options.MaxAge, std::chrono::system_clock::now());
  if (!verified) return invalid(verified.error());
  *app.IO.ErrOut << fmt::format("{} signature valid\n", colors.Green("✓"));
  return {};
}

}  // namespace

CommandDoc newWebhooksVerifyDoc(App& app) {
  // Shared by the Configure and RunE closures, which run after this function has returned. The
  // flags hold plain pointers into the record, so it must live as long as they do.
  auto options = std::make_shared<WebhooksVerifyOptions>();
  CommandDoc doc;
  doc.Use = "verify";
  doc.Summary = "Verify the HMAC-SHA256 signature on a webhook payload";
  doc.Triggers = {"verify a webhook signature", "validate hmac-sha256 webhook payload",
                  "check x-korvel-request-signature header", "authenticate an incoming webhook delivery"};
  doc.WhenToUse = dedent(R"(
      Use in your webhook receiver to validate that an incoming payload
      came from Korvel and was not tampered with. Pass the signature header,
      timestamp header, the raw body, and the signing secret stored from
      endpoint creation.
  )");
  doc.Details = dedent(R"(
      Verify a webhook payload's signature against a signing secret. The
      signature is HMAC-SHA256 over "v0:<timestamp>:<body>".

      The body is read from --body-file or stdin. The signing secret can come from
      --secret or the KORVEL_WEBHOOK_SECRET env var.
  )");
  doc.Examples = {
      {"From file with env secret",
       "korvel webhooks verify --signature \"$X_KORVEL_REQUEST_SIGNATURE\" --timestamp \"$X_KORVEL_REQUEST_TIMESTAMP\" "
       "--secret \"$WSS_SECRET\" --body-file payload.json",
       ""},
  };
  doc.Gotchas = {"--signature and --timestamp are required; the headers must match the literal request headers.",
                 "--secret is required (or set KORVEL_WEBHOOK_SECRET); secrets are not retrievable later.",
                 "The default --max-age (5m) protects against replay; pass 0 to disable."};
  doc.SeeAlso = {"webhooks endpoints create", "webhooks endpoints get"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    // Not marked required, because the environment variable may supply the secret;
    // runWebhooksVerify makes that check itself.
    command.Flags().String(&options->Secret, "secret", 0, "", "Signing secret (or KORVEL_WEBHOOK_SECRET env)");
    // Command::Execute refuses to call RunE while a required flag is unset, so runWebhooksVerify
    // does not test for a missing signature or timestamp.
    command.Flags()
        .String(&options->Signature, "signature", 0, "", "Value of x-korvel-request-signature header")
        .MarkRequired();
    command.Flags()
        .String(&options->Timestamp, "timestamp", 0, "", "Value of x-korvel-request-timestamp header")
        .MarkRequired();
    command.Flags().String(&options->BodyFile, "body-file", 0, "-", "Path to raw webhook body ('-' for stdin)");
    command.Flags().Duration(&options->MaxAge, "max-age", 0, std::chrono::minutes(5),
                             "Reject if timestamp is older than this; 0 to skip the time check");
  };
  // The options are read when the command runs, after parsing has filled them in. The app is
  // captured by reference and must outlive the document.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhooksVerify(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace cli
