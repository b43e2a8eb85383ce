#pragma once
// The configurations of edit runs and of edit-schema generation, and the edit
// schema: a JSON Schema document whose properties are the form fields of a PDF,
// annotated with keys under "korvel_edit:". The service alone interprets it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC edit_config

namespace korvel {

// The PDF control of a field. The service uses "text", "checkbox", "radio",
// "dropdown", "optionList", "signature" and "table"; any string is kept.
KORVEL_ENUM(EditJSONKorvelEditFieldType);

// A placement box in the page's PDF pixel coordinates.
KORVEL_RECORD(EditBoundingBox, (none), (Left, "left", required, double), (Top, "top", required, double),
              (Right, "right", required, double), (Bottom, "bottom", required, double));

KORVEL_RECORD(EditTextOptions, (none), (FontSize, "fontSize", optional, std::optional<double>),
              (FontColor, "fontColor", optional, std::vector<double>),
              (Font, "font", optional, std::optional<std::string>), (Combing, "combing", optional, std::optional<bool>),
              (MaxLength, "maxLength", optional, std::optional<std::int64_t>));

KORVEL_RECORD(EditJSONKorvelEditImage, (none), (ImageURL, "image_url", required, std::string));

// Fields and row shapes refer to each other, and so do property constraints and
// object constraints. The one declared first holds the other, not yet complete,
// in a Box.
struct EditJSON;
struct EditConditionalProperty;

// The shape of one row of an array or table field.
KORVEL_RECORD(EditObjectJSON, (none), (Type, "type", optional, std::optional<std::string>),
              (Description, "description", optional, std::optional<std::string>),
              // A plain string here, unlike the enumeration of fields.
              (KorvelEditFieldType, "korvel_edit:field_type", optional, std::optional<std::string>),
              (Properties, "properties", optional, std::map<std::string, Box<EditJSON>>),
              (Required, "required", optional, std::vector<std::string>),
              (AdditionalProperties, "additionalProperties", optional, std::optional<bool>));

// One form field.
KORVEL_RECORD(EditJSON, (none),
              // A string such as "array", or a list such as ["string", "null"].
              (Type, "type", optional, Value), (Description, "description", optional, std::optional<std::string>),
              (KorvelEditFieldType, "korvel_edit:field_type", optional, std::optional<EditJSONKorvelEditFieldType>),
              (KorvelEditBbox, "korvel_edit:bbox", optional, std::optional<EditBoundingBox>),
              // Element i belongs to option i of `enum`.
              (KorvelEditBboxes, "korvel_edit:bboxes", optional, std::vector<EditBoundingBox>),
              (KorvelEditPageIndex, "korvel_edit:page_index", optional, std::optional<std::int64_t>),
              (KorvelEditTextEditOptions, "korvel_edit:text_edit_options", optional, std::optional<EditTextOptions>),
              (KorvelEditColumnWidth, "korvel_edit:column_width", optional, std::optional<double>),
              (KorvelEditValue, "korvel_edit:value", optional, Value),
              (KorvelEditImage, "korvel_edit:image", optional, std::optional<EditJSONKorvelEditImage>),
              (KorvelEditRowHeights, "korvel_edit:row_heights", optional, std::vector<double>),
              (Items, "items", optional, std::optional<EditObjectJSON>),
              (Properties, "properties", optional, std::map<std::string, EditJSON>),
              (Enum, "enum", optional, std::vector<std::string>),
              (MaxItems, "maxItems", optional, std::optional<std::int64_t>),
              (Required, "required", optional, std::vector<std::string>),
              (AdditionalProperties, "additionalProperties", optional, std::optional<bool>));

KORVEL_RECORD(EditConditionalObjectProperty, (none), (Type, "type", optional, std::optional<std::string>),
              (Description, "description", optional, std::optional<std::string>),
              (Properties, "properties", optional, std::map<std::string, Box<EditConditionalProperty>>),
              (Required, "required", optional, std::vector<std::string>),
              (AdditionalProperties, "additionalProperties", optional, std::optional<bool>));

KORVEL_RECORD(EditConditionalProperty, (none), (Type, "type", optional, Value),
              (Description, "description", optional, std::optional<std::string>),
              (Enum, "enum", optional, std::vector<std::string>),
              (Items, "items", optional, std::optional<EditConditionalObjectProperty>),
              (Properties, "properties", optional, std::map<std::string, EditConditionalProperty>),
              (Required, "required", optional, std::vector<std::string>),
              (AdditionalProperties, "additionalProperties", optional, std::optional<bool>),
              (Const, "const", optional, Value), (Pattern, "pattern", optional, std::optional<std::string>),
              (Contains, "contains", optional, Box<EditConditionalProperty>),
              (Minimum, "minimum", optional, std::optional<double>),
              (Maximum, "maximum", optional, std::optional<double>),
              (ExclusiveMinimum, "exclusiveMinimum", optional, std::optional<double>),
              (ExclusiveMaximum, "exclusiveMaximum", optional, std::optional<double>),
              (MinLength, "minLength", optional, std::optional<std::int64_t>),
              (MaxLength, "maxLength", optional, std::optional<std::int64_t>),
              (MinItems, "minItems", optional, std::optional<std::int64_t>),
              (MaxItems, "maxItems", optional, std::optional<std::int64_t>),
              (MinContains, "minContains", optional, std::optional<std::int64_t>),
              (MaxContains, "maxContains", optional, std::optional<std::int64_t>));

// A conditional clause of the root or of another clause; nests to any depth.
KORVEL_RECORD(EditConditionalClause, (none),
              (Properties, "properties", optional, std::map<std::string, EditConditionalProperty>),
              (Required, "required", optional, std::vector<std::string>),
              (DependentRequired, "dependentRequired", optional_keep_empty,
               std::optional<std::map<std::string, std::vector<std::string>>>),
              (If, "if", optional, Box<EditConditionalClause>), (Then, "then", optional, Box<EditConditionalClause>),
              (Else, "else", optional, Box<EditConditionalClause>),
              (AllOf, "allOf", optional, std::vector<EditConditionalClause>),
              (OneOf, "oneOf", optional, std::vector<EditConditionalClause>),
              (AnyOf, "anyOf", optional, std::vector<EditConditionalClause>),
              (Not, "not", optional, Box<EditConditionalClause>));

// The edit schema.
KORVEL_RECORD(EditRootJSON, (type, "object"),
              (Properties, "properties", required, std::optional<std::map<std::string, EditJSON>>),
              (Required, "required", optional, std::vector<std::string>),
              (AdditionalProperties, "additionalProperties", optional, std::optional<bool>),
              (DependentRequired, "dependentRequired", optional_keep_empty,
               std::optional<std::map<std::string, std::vector<std::string>>>),
              (If, "if", optional, std::optional<EditConditionalClause>),
              (Then, "then", optional, std::optional<EditConditionalClause>),
              (Else, "else", optional, std::optional<EditConditionalClause>),
              (AllOf, "allOf", optional, std::vector<EditConditionalClause>),
              (OneOf, "oneOf", optional, std::vector<EditConditionalClause>),
              (AnyOf, "anyOf", optional, std::vector<EditConditionalClause>),
              (Not, "not", optional, std::optional<EditConditionalClause>));

// An absent option takes the service's default.
KORVEL_RECORD(EditConfigAdvancedOptions, (none),
              (TableParsingEnabled, "tableParsingEnabled", optional, std::optional<bool>),
              (FlattenPdf, "flattenPdf", optional, std::optional<bool>),
              (RadioEnumsEnabled, "radioEnumsEnabled", optional, std::optional<bool>),
              (NativeFieldsOnly, "nativeFieldsOnly", optional, std::optional<bool>));

// Without `schema` the service detects the form fields itself.
KORVEL_RECORD(EditConfig, (none), (Schema, "schema", optional, std::optional<EditRootJSON>),
              (Instructions, "instructions", optional, std::optional<std::string>),
              (SchemaGenerationInstructions, "schemaGenerationInstructions", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<EditConfigAdvancedOptions>));

KORVEL_RECORD(EditSchemaGenerationConfigAdvancedOptions, (none),
              (TableParsingEnabled, "tableParsingEnabled", optional, std::optional<bool>),
              (RadioEnumsEnabled, "radioEnumsEnabled", optional, std::optional<bool>),
              (NativeFieldsOnly, "nativeFieldsOnly", optional, std::optional<bool>));

KORVEL_RECORD(EditSchemaGenerationConfig, (none), (InputSchema, "inputSchema", optional, std::optional<EditRootJSON>),
              (Instructions, "instructions", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<EditSchemaGenerationConfigAdvancedOptions>));

}  // namespace korvel

#undef KORVEL_TOPIC
