/*
 * Declares the records, unions and requests that the codec tests read and write. The macros turn
 * each list of names, JSON keys, presence rules and types into a class; small records come first,
 * since later records and unions hold them by value. Written JSON follows the order of the fields,
 * and some choices between union members follow the order of the members. Reordering or renaming
 * an entry therefore changes the texts that tests expect.
 */
#pragma once
// Small records of the shapes that the library's records take, for the codec tests.

#include "sdk/internal/codec.hpp"
#include "sdk/internal/record.hpp"

namespace korvel::fixtures {

// Declared without a list of values, whereas SortDir below names its two.
KORVEL_ENUM(BatchRunStatus);
KORVEL_ENUM(SortDir, "asc", "desc");

// The pair after the type name is a fixed key and its value, or `none` for a record without one.
// Each later entry gives the C++ name, the JSON key, the presence rule and the C++ type.
KORVEL_RECORD(BatchRun, (object, "batch_run"), (ID, "id", required, std::string),
              (Status, "status", required, BatchRunStatus), (RunCount, "runCount", required, std::int64_t),
              (CreatedAt, "createdAt", required, Time));

// Stands before FileFromURL because that record holds it in a std::optional, which needs a
// complete type.
KORVEL_RECORD(FileFromURLSettings, (none), (Password, "password", optional, std::optional<std::string>));
KORVEL_RECORD(FileFromURL, (none), (URL, "url", required, std::string),
              (Name, "name", optional, std::optional<std::string>),
              (Settings, "settings", optional, std::optional<FileFromURLSettings>));
KORVEL_RECORD(FileFromID, (none), (ID, "id", required, std::string));
// Shares the `name` key with FileFromURL, so a union of the two has to tell them apart by `text`
// and `url`.
KORVEL_RECORD(FileFromText, (none), (Text, "text", required, std::string),
              (Name, "name", optional, std::optional<std::string>));

// The `keys` entries name what identifies each member on reading. The order matters when code has
// set more than one: the ID member is written ahead of the text member.
KORVEL_UNION(ExtractRequestFile, (FileFromURL, keys("url"), FileFromURL), (FileFromID, keys("id"), FileFromID),
             (FileFromText, keys("text"), FileFromText));

// The constant is the one key this record knows. Anything else in the object ends up in its extra
// properties and is not written back.
KORVEL_RECORD(KeyValueDetails, (type, "key_value_details"));
KORVEL_RECORD(TableDetails, (type, "table_details"), (RowCount, "rowCount", required, std::int64_t),
              (ColumnCount, "columnCount", required, std::int64_t));
// The first two members are recognised by the constant `type` of their records. The map takes
// objects that match neither constant, but not one that names a table and then fails to read as
// one.
KORVEL_UNION(BlockDetails, (TableDetails, constant_value, TableDetails),
             (KeyValueDetails, constant_value, KeyValueDetails), (EmptyBlockDetails, any_other_object, ValueMap));

// A tree: a block holds its children, which are blocks.
KORVEL_RECORD(Block, (object, "block"), (ID, "id", required, std::string),
              (ParentBlockID, "parentBlockId", optional, std::optional<std::string>),
              (Details, "details", required, std::optional<BlockDetails>),
              (Children, "children", optional, std::optional<std::vector<Block>>));

KORVEL_RECORD(Insight, (any_type, "reasoning"), (Content, "content", required, std::string));

// Has no discriminant of its own, so one record can serve two unions: StepRun tags it under
// `stepType` and StepDefinition under `type`.
KORVEL_RECORD(ParseStep, (none), (ID, "id", required, std::string),
              (Name, "name", optional, std::optional<std::string>));
// A field without a getter.
KORVEL_RECORD(StepDescriptor, (object, "step"), (ID, "id", required, std::string),
              (Type, "type", required | no_getter, std::string));
KORVEL_RECORD(ExtractStep, (none), (ID, "id", required, std::string));
// Being open, this union keeps an object whose `type` it does not know and can write it again.
// StepRun keeps the discriminant of such an object but refuses to write it.
KORVEL_OPEN_TAGGED_UNION(StepDefinition, (Type, "type"), (Parse, "PARSE", ParseStep),
                         (Extract, "EXTRACT", ExtractStep));

// The list and its elements are optional separately, so the type can tell a list without a value
// from a list that holds an entry without one.
KORVEL_RECORD(LegacyListResponse, (success),
              (Data, "data", required, std::optional<std::vector<std::optional<ExtractStep>>>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>), (Extra, "extra", optional, Value));

// The second position gives a field's place in the request: a header, a query parameter or a form
// field. No entry here has a plain JSON key of the kind that the record fields use.
KORVEL_REQUEST(FilesUploadRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (ConvertToPdf, query("convertToPdf"), optional, std::optional<bool>),
               (CreatedAfter, query("createdAfter", date_only), optional, std::optional<Time>),
               (Password, form("password"), optional | no_setter, std::optional<std::string>));
KORVEL_REQUEST(FilesDeleteRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>));

// The constant has to match the tag that EvaluationSetEntity gives this member, because both
// describe the same `object` key. The same holds for the classifier below.
KORVEL_RECORD(ExtractorSummary, (object, "extractor"), (ID, "id", required, std::string));
KORVEL_RECORD(ClassifierSummary, (object, "classifier"), (ID, "id", required, std::string));
KORVEL_TAGGED_UNION(EvaluationSetEntity, (Object, "object"), (Extractor, "extractor", ExtractorSummary),
                    (Classifier, "classifier", ClassifierSummary));
// Closed, unlike StepDefinition, and tagged by `stepType`. PARSE comes first, which is also the
// order in which the error for two set members lists them.
KORVEL_TAGGED_UNION(StepRun, (StepType, "stepType"), (Parse, "PARSE", ParseStep), (Extract, "EXTRACT", ExtractStep));

// Its one field is optional, so an object with none of its keys still reads. A union has to select
// it by `value` and not by whether reading succeeds.
KORVEL_RECORD(ProvidedExtractOutput, (none), (Value, "value", optional_keep_empty, std::optional<ValueMap>));
KORVEL_RECORD(ProvidedClassifyOutput, (none), (ID, "id", required, std::string), (Type, "type", required, std::string));
KORVEL_RECORD(ProvidedSplitOutputSplitsItem, (none), (StartPage, "startPage", required, std::int64_t));
// The optional around the vector lets a list without a value differ from an empty list.
KORVEL_RECORD(ProvidedSplitOutput, (none),
              (Splits, "splits", required, std::optional<std::vector<ProvidedSplitOutputSplitsItem>>));
// Each member is identified by different keys, so the declared order does not decide between
// objects that carry the keys of one member alone.
KORVEL_UNION(ProvidedProcessorOutput, (ProvidedExtractOutput, keys("value"), ProvidedExtractOutput),
             (ProvidedClassifyOutput, keys("id", "type"), ProvidedClassifyOutput),
             (ProvidedSplitOutput, keys("splits"), ProvidedSplitOutput));

// `Value` accepts JSON of more than one kind, so an extracted field need not be a string as it is
// in the tests' `A-1`.
KORVEL_RECORD(ExtractionFieldResult, (none), (ID, "id", required, std::string), (Value, "value", required, Value));
KORVEL_RECORD(ExtractOutputJSON, (none), (Value, "value", required, std::optional<ValueMap>),
              (Metadata, "metadata", required, std::optional<ValueMap>));
// The map form looks at the entries instead of the outer keys, because those are free names.
// `{"n":1}` fits neither form: it has no `value` key, and 1 is not an object with `id` and
// `value`.
KORVEL_UNION(ExtractOutput, (ExtractOutputJSON, keys("value"), ExtractOutputJSON),
             (ExtractOutputLegacy, each_value_keys("id", "value"), std::map<std::string, ExtractionFieldResult>));

// One field of every presence class.
KORVEL_RECORD(Presences, (none), (Str, "str", required, std::string), (Num, "num", required, std::int64_t),
              (Flt, "flt", required, double), (Flag, "flag", required, bool), (When, "when", required, Time),
              (Nested, "nested", required, std::optional<FileFromID>),
              (List, "list", required, std::optional<std::vector<std::string>>),
              (Map, "map", required, std::optional<ValueMap>), (Any, "any", required, Value),
              (NullableStr, "nullableStr", required_nullable, std::optional<std::string>),
              (OptStr, "optStr", optional, std::optional<std::string>),
              (OptWhen, "optWhen", optional, std::optional<Time>),
              (OptList, "optList", optional, std::optional<std::vector<std::string>>),
              (BareList, "bareList", optional, std::vector<std::string>),
              (OptMap, "optMap", optional, std::optional<ValueMap>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>), (OptAny, "optAny", optional, Value),
              (Status, "status", optional, std::optional<BatchRunStatus>));

// The smallest record: no constant and no fields.
KORVEL_RECORD(Empty, (none));

// Mixes places in one request: the first three entries go to a header and the query, while `file`
// and `metadata` have plain JSON keys like record fields. The file is required but held in an
// optional, so it can still be unset in code.
KORVEL_REQUEST(ParseRequest, (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (ResponseType, query("responseType"), optional, std::optional<BatchRunStatus>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (File, "file", required, std::optional<ExtractRequestFile>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

}  // namespace korvel::fixtures
