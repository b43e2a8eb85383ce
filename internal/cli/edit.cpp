// `korvel edit`: fills the form fields of a PDF through an edit run, waits for
// it and optionally downloads the filled PDF; `edit schema generate` and
// `edit templates get` beside it.
//
// The options records, run functions and documents, as in files.cpp; the
// download is korvelx's.

#include "internal/cli/edit.hpp"

#include <memory>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "internal/cli/inputs.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/edit_run_kind.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/edit_config.hpp"
#include "sdk/edit_runs.hpp"
#include "sdk/files.hpp"
#include "sdk/json.hpp"
#include "sdk/runs.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// The schema key reference that both the edit and the schema-generate help carry.
const char* const kSchemaKeyReference =
    R"(A generated schema is JSON Schema with Korvel-specific korvel_edit:* annotations on
each field:

  type                           string or array, and the PDF controls each JSON type allows:
                                 a nullable string: text or signature; a nullable number or
                                 integer: text; a nullable boolean: checkbox or radio; array:
                                 text or table; object: signature; an enum without type:
                                 radio, optionList or dropdown
  korvel_edit:field_type         text, checkbox, radio, dropdown, optionList, signature or table
  korvel_edit:value              the value to fill; omitted, the server infers one from
                                 --instructions
  korvel_edit:bbox               left, top, right, bottom in PDF pixel coordinates
  korvel_edit:bboxes             one box per radio option (enum index i to box index i)
  korvel_edit:page_index         zero-based page
  korvel_edit:image              a signature image given by an image_url (PNG or JPEG only)
  korvel_edit:text_edit_options  combing, maxLength, fontSize, fontColor (RGB 0-255), font
  korvel_edit:column_width       a percentage, for table fields
  korvel_edit:row_heights        percentages, for array and table fields

Standard JSON Schema keys carry through: description, properties, items, enum,
required, additionalProperties, and maxItems (the row cap of array and table
fields). Root-level conditional logic is supported: dependentRequired,
if/then/else, allOf, oneOf, anyOf, not. Conditional clauses do not accept
korvel_edit:* keys.)";

// ---- edit -------------------------------------------------------------------------

struct editOptions {
  // The positional argument as typed. runEdit hands it to uploadOrResolveWith, which turns it into
  // a file reference before the run is created.
  std::string Input;
  std::string Schema;  // a JSON source, read by runEdit
  std::string Instructions;
  // Sent as SchemaGenerationInstructions, apart from Instructions. The flag's help gives it a
  // meaning when --schema is omitted and the service has to work out the fields itself.
  std::string SchemaInstructions;
  std::string AdvancedOptions;  // a JSON source, read by runEdit
  // Empty leaves the PDF on the server, "-" sends it to standard output, and other text is the
  // path to write to.
  std::string OutputFile;
  std::string Password;
  // The --wait flag in newEditDoc has the same default. Keep the two equal, or a record filled
  // without its flags would behave unlike the command.
  bool Wait = true;
  // Zero in a fresh record. The default of thirty minutes is given where --timeout is registered
  // in newEditDoc, not here.
  cmdtree::Duration Timeout{};
};

// Brings the filled PDF of a finished run to its target. The error is passed up as it is, because
// runEdit wraps it in a message on how to fetch the file again.
Result<void> downloadEditOutput(const korvel::Context& context, const App& app, const Client& client,
                                const std::string& file_id, const std::string& target) {
  // "-" is a marker and not a file name, so it has to be caught before DownloadToPath would take
  // it for a path. This branch skips printWrote, as no path was written.
  if (target == "-") return streamToStdout(context, app, client, file_id);
  KORVEL_TRY(korvelx::Placed placed,
             korvelx::DownloadToPath(context, client, file_id, target, korvelx::Placing::Replace));
  // The report is made from what DownloadToPath returned and not from target, so it comes after
  // the download and is left out when that fails.
  printWrote(app, placed);
  return {};
}

// The edit configuration from the flags; the JSON sources are read here, so a
// faulty one is reported before anything is uploaded or created.
Result<korvel::EditConfig> buildEditConfig(const korvel::Context& context, const App& app, const editOptions& options) {
  // Starts with nothing set, and each step below fills one member when its flag holds text. With
  // no flags the configuration comes back as empty as it started, and runEdit still sends it.
  korvel::EditConfig config;
  // An empty string counts as a flag that was not given, so --advanced-options "" and leaving the
  // flag out do the same. The member then stays unset, and the help promises the server's defaults
  // for omitted fields.
  if (!options.AdvancedOptions.empty()) {
    korvel::EditConfigAdvancedOptions advanced;
    // The JSON is read into a local record and moved into the configuration once reading has
    // succeeded. The flag name goes along for the message, and app.IO.In is there for a source of
    // "-".
    KORVEL_TRY(readJSONInto(context, options.AdvancedOptions, "--advanced-options", advanced, app.IO.In));
    config.AdvancedOptions = std::move(advanced);
  }
  // Plain text, unlike the JSON sources around it: a path or "-" given to --instructions is sent
  // as those very characters and no file is opened. The same holds for --schema-instructions.
  if (!options.Instructions.empty()) config.Instructions = options.Instructions;
  if (!options.SchemaInstructions.empty()) config.SchemaGenerationInstructions = options.SchemaInstructions;
  if (!options.Schema.empty()) {
    // The schema is decoded into the SDK's type here and not passed on as raw text, so JSON that
    // does not fit the type stops the command while everything is still local.
    korvel::EditRootJSON schema;
    KORVEL_TRY(readJSONInto(context, options.Schema, "--schema", schema, app.IO.In));
    config.Schema = std::move(schema);
  }
  return config;
}

// The order is configuration, client, target check, upload, create, wait, download, summary. What
// can be checked locally comes ahead of the upload, because from there on an error may leave
// something behind on the service. Once the run exists, the errors are built with its ID, so the
// user can still reach it.
Result<void> runEdit(const korvel::Context& context, App& app, const editOptions& options) {
  KORVEL_TRY(korvel::EditConfig config, buildEditConfig(context, app, options));
  // Made after the configuration, so a broken --schema or --advanced-options is what the user
  // hears about even when NewClient would fail as well.
  KORVEL_TRY(Client client, app.NewClient());
  // Where the filled PDF goes is checked before the upload: after the run it
  // could only fail. Without waiting nothing is downloaded.
  if (options.Wait && !options.OutputFile.empty()) {
    KORVEL_TRY(korvelx::CheckDownloadTarget("--output-file", options.OutputFile));
  }
  // From here on the service may hold a new file. The password travels with the input; its flag is
  // described as being for URL inputs only.
  KORVEL_TRY(korvelx::FileRef ref, uploadOrResolveWith(context, app, client, options.Input, options.Password));
  // The SDK has separate file types for edit runs and for schema generation, hence the two
  // builders in this file. BuildEditFile can return an error, and that ends the command with no
  // run created.
  KORVEL_TRY(korvel::EditRunsCreateRequestFile file, korvelx::BuildEditFile(ref));
  korvel::EditRunsCreateRequest request;
  request.File = file;
  // Always sent, an empty object when no flag was given: the service then detects and fills the fields.
  request.Config = std::move(config);
  // The result is kept and tested by hand instead of going through KORVEL_TRY, because
  // createFailed has to wrap the error before it is returned.
  auto created = client.EditRuns.Create(context, request);
  // No command lists edit runs.
  if (!created) return korvel::Fail(createFailed("create run", "an edit run", "", created.error()));
  // From this line on a run exists. Its ID is needed by the wait, the spinner text and the
  // messages below, whichever way the command ends.
  const std::string id = created->GetID();
  if (!options.Wait) {
    // Without waiting, the run is rendered as the create call returned it, which is the record
    // that Prints announces for --wait=false in newEditDoc. The lambda refers to locals of this
    // function, so printCreated has to call it before returning and must not keep it.
    return printCreated(app, createdRun(id), [&] { return renderWithDefault(app, *created, "json", context); });
  }

  // The ID and the status come from the service and end up on a terminal, so both go through
  // SanitizeForTerminal first. PENDING is a fixed text that stands until the callback below
  // replaces it.
  auto spinner = app.IO.StartSpinner(fmt::format("Run {}: PENDING", iostreams::SanitizeForTerminal(id)));
  // The profile name has to agree with the WaitSpec in newEditDoc, or the document would announce
  // another pace than the one used here.
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  // EditRunKind tells the generic wait which kind of run it deals with. The callback rewrites the
  // spinner's text from the run it is given; it returns nothing, so it has no say in when the wait
  // ends.
  auto finished = korvelx::WaitForRun<korvelx::EditRunKind>(
      context, client, id, interval, max_interval, options.Timeout, [&](const korvel::EditRun& run) {
        spinner->Update(fmt::format("Run {}: {}", iostreams::SanitizeForTerminal(id),
                                    iostreams::SanitizeForTerminal(run.GetStatus().String())));
      });
  // Stopped ahead of the test for an error, so that success and failure both leave the spinner
  // ended before anything else is printed.
  spinner->Stop();
  // The run was created even if waiting for it went wrong, for instance because the time ran out.
  // The message is therefore built with the ID, and the user can look the run up later instead of
  // starting another.
  if (!finished) return korvel::Fail(*formatActionWaitError(finished.error(), id));
  const korvel::EditRun& run = *finished;
  // A run that failed is still a wait that succeeded, so it gets past the test above. Its result
  // is rendered first, and an error from that rendering is discarded, because the command has to
  // end with the run's own failure. FAILED is the one status tested here; a run with another
  // status goes on to the download and the summary.
  if (run.GetStatus().String() == "FAILED") {
    (void)renderEditResult(app, run, context);
    // Returning here keeps a failed run away from the download below, so this function writes
    // nothing to --output-file for it.
    return korvel::Fail(runFailureError(id, run.GetFailureReason(), run.GetFailureMessage()));
  }
  if (!options.OutputFile.empty()) {
    // A finished run may come without the ID of a filled file. That is an error here because the
    // user asked for the file; without --output-file the same run goes straight to the summary.
    std::string file_id = korvelx::EditedFileID(run);
    if (file_id.empty()) return korvel::Fail(fmt::format("run {} succeeded but output has no file id", id));
    if (auto downloaded = downloadEditOutput(context, app, client, file_id, options.OutputFile); !downloaded) {
      // The form has been filled by now, so a failed download must not read like a failed run. The
      // error names the file and the run and offers a command to fetch the PDF. The path is
      // shell-quoted in it, so that a name with a blank, such as my form.pdf, stays one argument.
      Created pdf{fmt::format("filled PDF {} of run {}", file_id, id),
                  fmt::format("korvel download {} -O {}", id, output::shellQuote(options.OutputFile)), ""};
      return korvel::Fail(fetchAgainError("download", pdf, downloaded.error()));
    }
    // Standard output carries the PDF alone.
    if (options.OutputFile == "-") return {};
  }
  // Reached after a download to a path as well as without --output-file, so in the first case the
  // summary follows the report of the written file.
  return printCreated(app, createdRun(id), [&] { return renderEditResult(app, run, context); });
}

// Declared ahead because the group documents below call them, while the definitions stand further
// down beside their own options and run functions.
CommandDoc newEditSchemaGenerateDoc(App& app);
CommandDoc newEditTemplatesGetDoc(App& app);

// With a subcommand but neither RunE nor RenderBody, this document satisfies IsGroup. It needs no
// options record, since nothing of its own runs.
CommandDoc newEditSchemaDoc(App& app) {
  CommandDoc doc;
  doc.Use = "schema";
  doc.Summary = "Generate or operate on edit schemas";
  doc.WhenToUse =
      "Use this group's 'generate' subcommand to scaffold a schema from a fillable PDF. There is currently only one "
      "operation in the group.";
  doc.Details = "Schema operations are synchronous; there is no async variant.";
  // The braces copy the child document into the vector. Its handlers are copied too, but the
  // copies share one options record through their shared_ptr, so the flags and the run function
  // still meet in the same place.
  doc.Subcommands = {newEditSchemaGenerateDoc(app)};
  return doc;
}

// A group like newEditSchemaDoc. Setting RunE here would make IsGroup false and turn the document
// into a command with children, as newEditDoc is.
CommandDoc newEditTemplatesDoc(App& app) {
  CommandDoc doc;
  doc.Use = "templates";
  doc.Summary = "Inspect saved edit templates";
  doc.WhenToUse = dedent(R"(
      Use this group to fetch a saved edit template's source file, default
      edit config, and schema-generation config so you can reuse them with
      'korvel edit' and 'korvel edit schema generate'.
  )");
  doc.Details = dedent(R"(
      Edit templates are authored in the dashboard; the CLI exposes read-only
      retrieval. Only 'get <template-id>' is available.
  )");
  doc.Subcommands = {newEditTemplatesGetDoc(app)};
  return doc;
}

// ---- edit schema generate ----------------------------------------------------------

struct EditSchemaGenerateOptions {
  std::string Input;
  std::string AdvancedOptions;
  std::string Instructions;
  // A JSON source like AdvancedOptions. Instructions, in between, is plain text and is sent as
  // typed.
  std::string InputSchema;
  std::string Password;
};

// There is no run and no wait here: the Generate call itself returns the schema. The flags are
// read first, then the client is made, then the input is uploaded or resolved, so faulty JSON
// stops the command before anything is stored.
Result<void> runEditSchemaGenerate(const korvel::Context& context, App& app, const EditSchemaGenerateOptions& options) {
  korvel::EditSchemaGenerationConfig config;
  if (!options.AdvancedOptions.empty()) {
    // A type apart from the advanced options of an edit run, although the flag has the same name.
    // The help of this command lists three options, while that of edit adds flattenPdf, which
    // concerns the filled PDF.
    korvel::EditSchemaGenerationConfigAdvancedOptions advanced;
    KORVEL_TRY(readJSONInto(context, options.AdvancedOptions, "--advanced-options", advanced, app.IO.In));
    config.AdvancedOptions = std::move(advanced);
  }
  if (!options.Instructions.empty()) config.Instructions = options.Instructions;
  if (!options.InputSchema.empty()) {
    korvel::EditRootJSON schema;
    KORVEL_TRY(readJSONInto(context, options.InputSchema, "--input-schema", schema, app.IO.In));
    config.InputSchema = std::move(schema);
  }
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvelx::FileRef ref, uploadOrResolveWith(context, app, client, options.Input, options.Password));
  KORVEL_TRY(korvel::EditSchemasGenerateRequestFile file, korvelx::BuildEditSchemaFile(ref));
  korvel::EditSchemasGenerateRequest request;
  request.File = file;
  request.Config = std::move(config);
  KORVEL_TRY(korvel::EditSchemaGenerationResponse response, client.EditSchemas.Generate(context, request));
  // The schema may be absent from a response that is otherwise in order. The next statement
  // dereferences it, so this test has to stay ahead.
  if (!response.GetSchema()) return korvel::Fail("generated edit schema response missing 'schema' field");
  // Encoded before printing begins, so an encoding error can still end the command with nothing
  // written. HTML escaping is off, to keep characters such as < and & in descriptions as they are.
  auto encoded = korvel::ToJSON(*response.GetSchema(), korvel::JSONWriteOptions{.escape_html = false});
  if (!encoded) return korvel::Fail(korvel::Error::Prefix("encode schema", encoded.error()));
  // The schema is made afresh from the input, which an upload has stored by now.
  std::string input = ref.ID.empty() ? ref.URL : ref.ID;
  Created generated{"edit schema of " + input, "korvel edit schema generate " + output::shellQuote(input),
                    "with the same flags"};
  // Only the schema is printed, so the output can be passed to --schema as it is.
  return printCreated(app, generated, [&]() -> Result<void> {
    // The encoded text is read back into a general Value, so that the renderer works on plain data
    // instead of the SDK's schema type. If it cannot be read back, the text is written as it
    // stands and the command still succeeds.
    korvel::Value plain;
    if (!korvel::FromJSON(*encoded, plain)) {
      *app.IO.Out << *encoded;
      return {};
    }
    return renderWithDefault(app, plain, "json", context);
  });
}

CommandDoc newEditSchemaGenerateDoc(App& app) {
  // One record serves both lambdas: Configure binds the flags to its members and RunE reads them.
  // Each lambda holds the shared_ptr by value, so the record outlives this function, and the
  // addresses given to the flags depend on that. app is held by reference and has to outlive the
  // document.
  auto options = std::make_shared<EditSchemaGenerateOptions>();
  CommandDoc doc;
  doc.Use = "generate <input>";
  doc.Summary = "Detect form fields and scaffold an edit schema (sync)";
  doc.Triggers = {"detect form fields in a pdf", "scaffold a schema for a korvel edit run",
                  "generate the json schema for a fillable pdf", "derive an edit schema from a form"};
  doc.WhenToUse = dedent(R"(
      Use to scaffold a schema you can hand-edit (populate korvel_edit:value fields)
      and pass to 'korvel edit --schema'. This is the one synchronous endpoint
      in the edit family; there is no async variant.
  )");
  // The key reference is joined on outside dedent because its lines start at the left edge. Inside
  // the literal it would bring the shared indentation down to zero, and the help would keep its
  // six blanks. Lines set deeper keep the difference: eight blanks come out as two.
  doc.Details = dedent(R"(
      Detect form fields in a PDF and emit a starting-point schema that can be
      populated with values and passed to 'korvel edit --schema'.

      --instructions guides which fields to include and how to read ambiguous
      layouts. --input-schema seeds the generator with a schema of your own;
      detected fields are overlaid onto it.

      Detection options go in --advanced-options as a JSON object:
        nativeFieldsOnly     Only use embedded AcroForm fields; set false to also detect fields via vision.
        tableParsingEnabled  Parse table regions as arrays of objects so their cells can be filled.
        radioEnumsEnabled    Model a radio-button group as a single-choice enum so only one option fills.

      The endpoint is synchronous: there is no run to poll or delete. The
      response holds:
        schema           the final schema; pass it to 'korvel edit --schema'
        annotatedSchema  the detected schema with field locations
        mappingResult    with --input-schema: matches, unmatchedInputPaths,
                         unusedFormFieldKeys
      Only schema is printed.

      Generation config: instructions, inputSchema, and advancedOptions
      (nativeFieldsOnly, tableParsingEnabled, radioEnumsEnabled).

      Production workflow:
        1. korvel edit schema generate form.pdf > schema.json
        2. Add korvel_edit:value to each field, plus any conditional requirements.
        3. korvel edit form.pdf --schema schema.json --output-file filled.pdf
  )") + "\n\n" + kSchemaKeyReference;
  doc.Examples = {
      {"Basic", "korvel edit schema generate form.pdf > schema.json", ""},
      {"With instructions", R"(korvel edit schema generate form.pdf --instructions "skip the signature block")", ""},
      {"Seed from existing", "korvel edit schema generate form.pdf --input-schema base.json > merged.json", ""},
  };
  doc.Gotchas = {"This is the only synchronous endpoint in the edit family; do not pass --wait flags.",
                 "--input-schema entries are merged with detection; detected fields can override seeded ones."};
  doc.SeeAlso = {"edit"};
  doc.Output = {"json", "json"};
  // What is printed is the schema alone and not a record with an ID of its own, so the contract
  // says so. Printing more of the response would break this line and the examples that redirect
  // the output into a schema file.
  doc.Prints = printsRecord().WithoutID();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    flags.String(&options->AdvancedOptions, "advanced-options", 0, "",
                 "Detection options as a JSON object: nativeFieldsOnly, tableParsingEnabled, radioEnumsEnabled. "
                 "Source: inline JSON, path, file:// URI, or '-' for stdin. Omitted fields use the server default.");
    flags.String(&options->Instructions, "instructions", 0, "", "Free-form instructions to guide schema generation");
    flags.String(&options->InputSchema, "input-schema", 0, "",
                 "Starting-point JSON Schema (overlaid by detection). Source: inline JSON, path, file:// URI, or '-' "
                 "for stdin.");
    flags.String(&options->Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // ExactArgs(1) is what makes args[0] valid. The input goes into the same record as the flags,
    // so the run function gets everything in one argument.
    options->Input = args[0];
    return runEditSchemaGenerate(command.Context(), app, *options);
  };
  return doc;
}

// ---- edit templates get ------------------------------------------------------------

struct EditTemplatesGetOptions {
  std::string ID;
};

// The template is rendered whole, which is what lets the --jq '.config' example reach into it. The
// ID is an argument of Retrieve, so the request record can stay empty.
Result<void> runEditTemplatesGet(const korvel::Context& context, App& app, const EditTemplatesGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EditTemplate found,
             client.EditTemplates.Retrieve(context, options.ID, korvel::EditTemplatesRetrieveRequest{}));
  return renderWithDefault(app, found, "json", context);
}

CommandDoc newEditTemplatesGetDoc(App& app) {
  // This command adds no flags and so has no Configure; RunE both fills the record and hands it
  // on.
  auto options = std::make_shared<EditTemplatesGetOptions>();
  CommandDoc doc;
  doc.Use = "get <template-id>";
  doc.Summary = "Fetch a saved edit template by ID";
  doc.Triggers = {"get an edit template by id", "fetch a saved edit template",
                  "inspect an edit template's config and schema", "reuse an edt_ template's edit config"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve a saved edit template (edt_...) — its source file, default
      edit 'config', and optional 'schemaConfig'. Reuse the returned config with
      'korvel edit' and the schemaConfig with 'korvel edit schema generate'.
  )");
  doc.Details = "Returns the full edit template object as JSON.";
  doc.Examples = {
      {"Basic", "korvel edit templates get edt_abc", ""},
      {"Extract the default config", "korvel edit templates get edt_abc --jq '.config' -o json", ""},
  };
  doc.Gotchas = {"Edit templates are authored in the dashboard; the CLI is read-only on them."};
  doc.SeeAlso = {"edit", "edit schema generate"};
  doc.Output = {"json", "json"};
  // Declared with its ID, in contrast to schema generate, since a saved template is an object that
  // can be fetched again by that ID.
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runEditTemplatesGet(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// This document is a command and a parent at once. RunE makes IsCommand true and IsGroup false,
// while the subcommands make IsLeaf false. So korvel edit form.pdf fills a form, and korvel edit
// schema generate reaches a command two levels below.
CommandDoc newEditDoc(App& app) {
  auto options = std::make_shared<editOptions>();
  CommandDoc doc;
  doc.Use = "edit <input>";
  doc.Summary = "Fill a PDF form using a schema with values";
  doc.Group = "Actions";
  doc.Triggers = {"fill a pdf form with values", "populate form fields in a pdf", "auto-fill a fillable pdf",
                  "flatten a filled-out pdf form", "run an edit operation against a pdf form"};
  doc.WhenToUse = dedent(R"(
      Use to fill the form fields of a PDF and emit a filled PDF. Two
      ways to provide values: pass --instructions for simple natural-language
      fills, or pass --schema with a scaffolded schema for structured fills.
      For schema scaffolding only, use 'korvel edit schema generate'.
  )");
  // Three texts are joined, with the key reference in the middle kept out of dedent for its lack
  // of indentation. The last literal starts with two empty lines: dedent drops the first line
  // break, the next one ends the reference's last line, and the one after leaves a single blank
  // line before "Edit output:".
  doc.Details = dedent(R"(
      Fill PDF form fields and produce a filled PDF.

      There are two ways to provide values:

        1. Instructions only (recommended for chaining and one-off fills):
             korvel edit form.pdf --instructions "name is Acme Corp; date is 2026-04-15"
           The server detects the form fields and applies the prose to them.

        2. Schema plus values (recommended for repeatable fills):
             korvel edit schema generate form.pdf > schema.json
             (populate korvel_edit:value on each field)
             korvel edit form.pdf --schema schema.json
           Add --instructions beside --schema for formatting rules, conditional
           logic or disambiguation. The fields carry the korvel_edit:* keys that
           'korvel edit schema generate' emits; korvel_edit:value forces a value.

      By default the command waits for the run and prints a short summary.
      --output-file downloads the filled PDF (to a path, or '-' for stdout);
      --wait=false returns the run ID at once.

      Config fields:
        instructions                  free-form prose values and rules
        schemaGenerationInstructions  prose for the schema-generation step (--schema-instructions)
        schema                        the schema with values (--schema)
        advancedOptions               detection options (--advanced-options):
          flattenPdf           Make the filled form non-editable (server default: true).
          nativeFieldsOnly     Only use embedded AcroForm fields; set false to also detect fields via vision.
          tableParsingEnabled  Parse table regions as arrays of objects so their cells can be filled.
          radioEnumsEnabled    Model a radio-button group as a single-choice enum so only one option fills.

      Prefer schema-driven fills in production, and flatten final documents.
  )") + "\n\n" + kSchemaKeyReference +
                dedent(R"(


      Edit output:
        output.editedFile.id            a file ID, reusable as input to other commands
        output.editedFile.presignedUrl  a direct download URL; expires 15 minutes after the run completes
        output.filledValues             the values filled, by field
        metrics                         processingTimeMs, pageCount, fieldCount, fieldsDetectedCount,
                                        fieldsAnnotatedCount, fieldDetectionTimeMs, fieldAnnotationTimeMs,
                                        fieldFillingTimeMs
        status                          PROCESSING, PROCESSED or FAILED (with failureReason and failureMessage)

      Use --output-file to download the filled PDF as the run finishes, or fetch
      it later with 'korvel files download <file-id>'.
  )");
  doc.Examples = {
      {"Inline instructions",
       R"(korvel edit form.pdf --instructions "name is Acme Corp; date is 2026-04-15" --output-file filled.pdf)", ""},
      {"Two-step: scaffold then fill", "korvel edit schema generate form.pdf > schema.json",
       "Populate values on each field per the generated schema shape, then run the next example."},
      {"Fill from schema", "korvel edit form.pdf --schema schema.json --output-file filled.pdf", ""},
      {"Schema + fill-time instructions",
       R"(korvel edit form.pdf --schema schema.json --instructions "format dates as MM/DD/YYYY; check 'individual' in section 2")",
       ""},
      {"Tune detection",
       R"(korvel edit form.pdf --advanced-options '{"tableParsingEnabled":true,"radioEnumsEnabled":true}')", ""},
      {"Async (return run ID)", "korvel edit form.pdf --schema schema.json --wait=false", ""},
  };
  doc.Gotchas = {
      "--schema and --instructions can be combined; for simple fills, --instructions alone is enough.",
      "Populate values per the shape emitted by 'korvel edit schema generate' — do not invent field names; inspect "
      "the generated schema first.",
      "--output-file '-' streams the filled PDF to stdout; combine with redirection.",
      "Detection toggles (flattenPdf/nativeFieldsOnly/tableParsingEnabled/radioEnumsEnabled) go in "
      "--advanced-options JSON; omitted fields use the server default.",
      "Edit runs cannot have a CANCELLED status; only FAILED or PROCESSED."};
  doc.SeeAlso = {"edit schema generate", "runs watch", "runs get", "files download"};
  doc.Output = {"pretty", "pretty"};
  // These cases mirror the exits of runEdit: normally a view of the run, with --wait=false the
  // created run as a record, with --output-file - the bytes of the PDF. The runner checks --output
  // and --jq against them before the handler starts, so a changed exit there needs a change here.
  doc.Prints = printsRunView("edit").When("wait", "false", Printed::Record).When("output-file", "-", Printed::Stream);
  // The profile matches the one runEdit passes to WaitProfileOptions, and true matches the default
  // of --wait. The three places have to be changed together.
  doc.Wait = WaitSpec{"short", true};
  // The status that runEdit turns into an error of the command after a completed wait.
  doc.Failures = {"FAILED"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    flags.String(&options->Schema, "schema", 0, "",
                 "Inline JSON, path, file:// URI, or '-' for a schema with values populated per the shape emitted "
                 "by 'korvel edit schema generate'. Omit to let the server auto-detect form fields.");
    flags.String(&options->Instructions, "instructions", 0, "",
                 "Free-form prose values and rules (e.g. \"name is Acme Corp; format dates as MM/DD/YYYY\"). Use "
                 "alone for simple fills, or alongside --schema for fills that need conditional or formatting "
                 "guidance the schema cannot express.");
    flags.String(&options->SchemaInstructions, "schema-instructions", 0, "",
                 "Free-form prose applied only to the schema-generation step when --schema is omitted (which fields "
                 "to include, how to interpret ambiguous layouts).");
    flags.String(&options->AdvancedOptions, "advanced-options", 0, "",
                 "Detection options as a JSON object: flattenPdf, nativeFieldsOnly, tableParsingEnabled, "
                 "radioEnumsEnabled. Source: inline JSON, path, file:// URI, or '-' for stdin. Omitted fields use "
                 "the server default.");
    // The one flag here with a one-letter form; the others pass 0. The value is also read before
    // the upload, where runEdit checks the target if it is going to wait.
    flags.String(&options->OutputFile, "output-file", 'O', "",
                 "Path to write the filled PDF to (auto-downloads); '-' for stdout. Default: leave the PDF on the "
                 "server; fetch later with 'korvel files download <file-id>'.");
    flags.String(&options->Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
    flags.Bool(&options->Wait, "wait", 0, true,
               "Wait for the run to reach a terminal state (--wait=false returns the run ID immediately)");
    // Bounds the wait in WaitForRun and nothing else: the upload before it and the download after
    // it are not given this value.
    flags.Duration(&options->Timeout, "timeout", 0, std::chrono::minutes(30),
                   "Maximum total time to wait for the run to reach a terminal state (not a per-HTTP-request "
                   "timeout; see --http-timeout)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->Input = args[0];
    return runEdit(command.Context(), app, *options);
  };
  // Both children are groups, which puts the commands that do the work one level further down.
  doc.Subcommands = {newEditSchemaDoc(app), newEditTemplatesDoc(app)};
  return doc;
}

}  // namespace cli
