#pragma once
// The result of a parse run: chunks made of block trees, and word-level OCR.
// Everything is carried as the service sends it: no coordinate is converted and
// `children` and `parentBlockId` are neither derived from each other nor checked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC parse_output

namespace korvel {

// Kinds that belong to the service; the library names none of their values.
KORVEL_ENUM(BlockType);
KORVEL_ENUM(ChunkType);
KORVEL_ENUM(FigureDetailsFigureType);
KORVEL_ENUM(BlockMetadataTextDirection);

KORVEL_RECORD(BoundingBox, (none), (Left, "left", optional, std::optional<double>),
              (Top, "top", optional, std::optional<double>), (Right, "right", optional, std::optional<double>),
              (Bottom, "bottom", optional, std::optional<double>));

KORVEL_RECORD(BlockPolygonItem, (none), (X, "x", required, double), (Y, "y", required, double));

KORVEL_RECORD(BlockMetadataPage, (none), (Number, "number", required, std::int64_t),
              (Width, "width", optional, std::optional<double>), (Height, "height", optional, std::optional<double>));

KORVEL_RECORD(BlockMetadata, (none), (Page, "page", optional, std::optional<BlockMetadataPage>),
              (TextDirection, "textDirection", optional, std::optional<BlockMetadataTextDirection>));

KORVEL_RECORD(TableDetails, (type, "table_details"), (RowCount, "rowCount", required, std::int64_t),
              (ColumnCount, "columnCount", required, std::int64_t));

// Row and column spans have no field: they stay among the extra properties.
KORVEL_RECORD(TableCellDetails, (type, "table_cell_details"), (RowIndex, "rowIndex", required, std::int64_t),
              (ColumnIndex, "columnIndex", required, std::int64_t));

KORVEL_RECORD(FigureDetails, (type, "figure_details"), (ImageURL, "imageUrl", optional, std::optional<std::string>),
              (FigureType, "figureType", optional, std::optional<FigureDetailsFigureType>));

KORVEL_RECORD(BarcodeDetails, (type, "barcode_details"), (ImageURL, "imageUrl", optional, std::optional<std::string>),
              (DecodedValue, "decodedValue", optional, std::optional<std::string>),
              (Format, "format", optional, std::optional<std::string>));

KORVEL_RECORD(FormulaDetails, (type, "formula_details"), (Latex, "latex", optional, std::optional<std::string>));

// Everything beside `type` is read into the extra properties.
KORVEL_RECORD(KeyValueDetails, (type, "key_value_details"));

// Each kind by its `type`; details of any other kind, or of none, are kept whole.
KORVEL_UNION(BlockDetails, (TableDetails, constant_value, TableDetails),
             (TableCellDetails, constant_value, TableCellDetails), (FigureDetails, constant_value, FigureDetails),
             (BarcodeDetails, constant_value, BarcodeDetails), (FormulaDetails, constant_value, FormulaDetails),
             (KeyValueDetails, constant_value, KeyValueDetails), (EmptyBlockDetails, any_other_object, ValueMap));

// A node of a chunk's block tree; it holds its children by value.
KORVEL_RECORD(Block, (object, "block"), (ID, "id", required, std::string),
              (ParentBlockID, "parentBlockId", optional, std::optional<std::string>),
              (Type, "type", required, BlockType), (Content, "content", required, std::string),
              (Details, "details", required, std::optional<BlockDetails>),
              (Metadata, "metadata", required, std::optional<BlockMetadata>),
              (Polygon, "polygon", required, std::optional<std::vector<BlockPolygonItem>>),
              (BoundingBox, "boundingBox", required, std::optional<korvel::BoundingBox>),
              (Children, "children", optional, std::vector<Block>));

KORVEL_RECORD(ChunkMetadataPageRange, (none), (Start, "start", required, std::int64_t),
              (End, "end", required, std::int64_t));

KORVEL_RECORD(ChunkMetadata, (none), (PageRange, "pageRange", required, std::optional<ChunkMetadataPageRange>));

KORVEL_RECORD(Chunk, (object, "chunk"), (Type, "type", required, ChunkType),
              (Content, "content", required, std::string),
              (Metadata, "metadata", required, std::optional<ChunkMetadata>),
              (Blocks, "blocks", required, std::optional<std::vector<Block>>));

KORVEL_RECORD(ParseRunOutputOcrWordsItem, (none), (Content, "content", required, std::string),
              (BoundingBox, "boundingBox", required, std::optional<korvel::BoundingBox>),
              (Confidence, "confidence", required, double),
              // A float, unlike the integer page number of a block.
              (PageNumber, "pageNumber", required, double));

KORVEL_RECORD(ParseRunOutputOcr, (none), (Words, "words", optional, std::vector<ParseRunOutputOcrWordsItem>));

KORVEL_RECORD(ParseRunOutput, (none), (Chunks, "chunks", required, std::optional<std::vector<Chunk>>),
              (Ocr, "ocr", optional, std::optional<ParseRunOutputOcr>));

}  // namespace korvel

#undef KORVEL_TOPIC
