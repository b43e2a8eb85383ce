// Writes large response bodies of document runs for the record benchmark:
//   korvel_gen_model parse FILE [MEGABYTES]   a parse run of pages of chunks,
//                                             block trees and OCR words
//   korvel_gen_model extract FILE [MEGABYTES] an extract run with many line
//                                             items and per-field citations
//   korvel_gen_model file-text FILE [MEGABYTES]    a stored file with its raw text
//                                             and the markdown of 2.5 KB pages
//   korvel_gen_model file-objects FILE [MEGABYTES] a stored file with the markdown
//                                             and HTML of pages of a word or two
//   korvel_gen_model extract-values FILE [MEGABYTES] an extract run whose
//                                             output value holds line items of
//                                             about 160 bytes each
//   korvel_gen_model file-metadata FILE [MEGABYTES] a stored file whose metadata
//                                             holds members no record declares,
//                                             each a small object
//   korvel_gen_model file-list FILE [MEGABYTES] one page of files list with
//                                             rows of about 160 bytes each and
//                                             a next-page token
// The text is written directly (not through the records under test), in the
// service's member order, with a fixed seed so every run measures the same body.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Body {
 public:
  void Raw(std::string_view text) { out_.append(text); }
  void Number(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, end);
  }
  void Int(std::int64_t value) { out_.append(std::to_string(value)); }
  void Quoted(std::string_view text) {
    out_ += '"';
    out_.append(text);
    out_ += '"';
  }
  std::size_t size() const { return out_.size(); }
  bool WriteTo(const char* path) const {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(out_.data(), 1, out_.size(), file) == out_.size();
    return std::fclose(file) == 0 && ok;
  }

 private:
  std::string out_;
};

constexpr std::string_view kWords[] = {"invoice", "total",  "amount", "due",      "net",     "tax",
                                       "vendor",  "Acme",   "GmbH",   "quantity", "price",   "unit",
                                       "São",     "Zürich", "façade", "12.50",    "2024-05", "€"};

class Generator {
 public:
  double Coordinate() { return static_cast<double>(coordinate_(random_)) / 10000.0; }
  std::string_view Word() { return kWords[word_(random_)]; }
  std::string Sentence(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text.append(Word());
    }
    return text;
  }

 private:
  std::mt19937_64 random_{20240501};
  std::uniform_int_distribution<int> coordinate_{0, 10000};
  std::uniform_int_distribution<std::size_t> word_{0, std::size(kWords) - 1};
};

void Box(Body& b, Generator& g) {
  double left = g.Coordinate(), top = g.Coordinate();
  b.Raw(R"("boundingBox":{"left":)");
  b.Number(left);
  b.Raw(R"(,"top":)");
  b.Number(top);
  b.Raw(R"(,"right":)");
  b.Number(left + 0.05);
  b.Raw(R"(,"bottom":)");
  b.Number(top + 0.02);
  b.Raw("}");
}

void Block(Body& b, Generator& g, int page, const std::string& id, const std::string* parent, std::string_view type,
           std::string_view details, int children) {
  b.Raw(R"({"object":"block","id":)");
  b.Quoted(id);
  if (parent) {
    b.Raw(R"(,"parentBlockId":)");
    b.Quoted(*parent);
  }
  b.Raw(R"(,"type":)");
  b.Quoted(type);
  b.Raw(R"(,"content":)");
  b.Quoted(g.Sentence(8));
  b.Raw(R"(,"details":)");
  b.Raw(details);
  b.Raw(R"(,"metadata":{"page":{"number":)");
  b.Int(page);
  b.Raw(R"(,"width":612,"height":792},"textDirection":"ltr"},"polygon":[)");
  for (int corner = 0; corner < 4; ++corner) {
    if (corner > 0) b.Raw(",");
    b.Raw(R"({"x":)");
    b.Number(g.Coordinate());
    b.Raw(R"(,"y":)");
    b.Number(g.Coordinate());
    b.Raw("}");
  }
  b.Raw("],");
  Box(b, g);
  if (children > 0) {
    b.Raw(R"(,"children":[)");
    for (int c = 0; c < children; ++c) {
      if (c > 0) b.Raw(",");
      std::string cell_details = R"({"type":"table_cell_details","rowIndex":)" + std::to_string(c / 3) +
                                 R"(,"columnIndex":)" + std::to_string(c % 3) + "}";
      Block(b, g, page, id + "_" + std::to_string(c), &id, "table_cell", cell_details, 0);
    }
    b.Raw("]");
  }
  b.Raw("}");
}

void ParseRun(Body& b, std::size_t target) {
  Generator g;
  b.Raw(R"({"object":"parse_run","id":"pr_bench","batchId":"bpar_bench",)");
  b.Raw(
      R"("file":{"object":"file","id":"file_bench","name":"big.pdf","type":"application/pdf","metadata":{"pageCount":5000},)");
  b.Raw(
      R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"},"status":"PROCESSED","output":{"chunks":[)");
  std::string words;
  int page = 0;
  // Reserve room for the OCR words, which make up about a third of the body.
  while (b.size() < target * 2 / 3) {
    ++page;
    if (page > 1) b.Raw(",");
    b.Raw(R"({"object":"chunk","type":"page","content":)");
    b.Quoted(g.Sentence(120));
    b.Raw(R"(,"metadata":{"pageRange":{"start":)");
    b.Int(page);
    b.Raw(R"(,"end":)");
    b.Int(page);
    b.Raw(R"(}},"blocks":[)");
    for (int i = 0; i < 14; ++i) {
      if (i > 0) b.Raw(",");
      std::string id = "blk_" + std::to_string(page) + "_" + std::to_string(i);
      if (i == 3) {
        Block(b, g, page, id, nullptr, "table", R"({"type":"table_details","rowCount":2,"columnCount":3})", 6);
      } else if (i == 7) {
        Block(b, g, page, id, nullptr, "figure",
              R"({"type":"figure_details","imageUrl":"https://img.example.test/f.png","figureType":"chart"})", 0);
      } else if (i == 9) {
        Block(b, g, page, id, nullptr, "key_value", R"({"type":"key_value_details","key":"Total","value":"12.50"})", 0);
      } else {
        Block(b, g, page, id, nullptr, "text", "null", 0);
      }
    }
    b.Raw("]}");
  }
  const int pages = page;
  b.Raw(R"(],"ocr":{"words":[)");
  bool first = true;
  for (page = 1; b.size() < target; page = page % pages + 1) {
    for (int w = 0; w < 40; ++w) {
      if (!first) b.Raw(",");
      first = false;
      b.Raw(R"({"content":)");
      b.Quoted(g.Word());
      b.Raw(",");
      Box(b, g);
      b.Raw(R"(,"confidence":)");
      b.Number(0.9 + g.Coordinate() / 10);
      b.Raw(R"(,"pageNumber":)");
      b.Int(page);
      b.Raw("}");
    }
  }
  b.Raw(
      R"(]}},"outputUrl":null,"metrics":{"processingTimeMs":81234.5,"pageCount":5000},"config":{"target":"spatial",)");
  b.Raw(
      R"("advancedOptions":{"returnOcr":{"words":true}}},"usage":{"credits":5000},"createdAt":"2024-05-01T10:00:00Z"})");
}

void ExtractRun(Body& b, std::size_t target) {
  Generator g;
  b.Raw(
      R"({"object":"extract_run","id":"exr_bench","status":"PROCESSED","output":{"value":{"vendor":"Acme","line_items":[)");
  // Values first, then one metadata entry per item field; the metadata is
  // about 93% of the body.
  int items = 0;
  while (b.size() < target / 14) {
    if (items > 0) b.Raw(",");
    b.Raw(R"({"description":)");
    b.Quoted(g.Sentence(5));
    b.Raw(R"(,"quantity":)");
    b.Int(items % 17 + 1);
    b.Raw(R"(,"unit_price":)");
    b.Number(g.Coordinate());
    b.Raw("}");
    ++items;
  }
  b.Raw(R"(]},"metadata":{)");
  for (int i = 0; i < items; ++i) {
    for (std::string_view field : {"description", "quantity", "unit_price"}) {
      if (i > 0 || field != "description") b.Raw(",");
      b.Quoted("line_items[" + std::to_string(i) + "]." + std::string(field));
      b.Raw(R"(:{"ocrConfidence":)");
      b.Number(g.Coordinate());
      b.Raw(R"(,"logprobsConfidence":)");
      b.Number(g.Coordinate());
      b.Raw(R"(,"citations":[{"page":{"number":)");
      b.Int(i / 40 + 1);
      b.Raw(R"(,"width":612,"height":792},"referenceText":)");
      b.Quoted(g.Sentence(3));
      b.Raw(R"(,"polygon":[{"x":)");
      b.Number(g.Coordinate());
      b.Raw(R"(,"y":)");
      b.Number(g.Coordinate());
      b.Raw(R"(},{"x":)");
      b.Number(g.Coordinate());
      b.Raw(R"(,"y":)");
      b.Number(g.Coordinate());
      b.Raw(R"(}]}],"insights":[{"type":"reasoning","content":)");
      b.Quoted(g.Sentence(6));
      b.Raw("}]}");
    }
  }
  b.Raw(R"(}},"metadata":{"batch":"b1"},"reviewed":false,"edited":false,)");
  b.Raw(R"("config":{"schema":{"type":"object","properties":{"line_items":{"type":"array"}}}},)");
  b.Raw(
      R"("file":{"object":"file","id":"file_bench","name":"big.pdf","metadata":null,"createdAt":1714557600,"updatedAt":1714557600},)");
  b.Raw(R"("dashboardUrl":"https://dashboard.example.test/exr_bench","usage":{"credits":12.5},)");
  b.Raw(R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
}

// The members of a stored file's record before and after its contents.
void FileHead(Body& b) { b.Raw(R"({"object":"file","id":"file_bench","name":"big.txt","type":"txt","contents":{)"); }
void FileTail(Body& b, int pages) {
  b.Raw(R"(},"metadata":{"pageCount":)");
  b.Int(pages);
  b.Raw(R"(},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
}

// Long strings: the whole text, then each page's markdown.
void FileText(Body& b, std::size_t target) {
  Generator g;
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  while (2 * bytes < target) {
    std::string page;
    for (int paragraph = 0; paragraph < 5; ++paragraph) {
      if (paragraph > 0) page += "\\n\\n";
      page += g.Sentence(70);
    }
    bytes += page.size();
    pages.push_back(std::move(page));
  }
  FileHead(b);
  b.Raw(R"("rawText":")");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) b.Raw("\\f");
    b.Raw(pages[i]);
  }
  b.Raw(R"(","pages":[)");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) b.Raw(",");
    b.Raw(R"({"pageNumber":)");
    b.Int(static_cast<std::int64_t>(i) + 1);
    b.Raw(R"(,"pageWidth":612,"pageHeight":792,"markdown":)");
    b.Quoted(pages[i]);
    b.Raw("}");
  }
  b.Raw("]");
  FileTail(b, static_cast<int>(pages.size()));
}

// Many small objects: pages of a word or two in markdown and HTML.
void FileObjects(Body& b, std::size_t target) {
  Generator g;
  FileHead(b);
  b.Raw(R"("pages":[)");
  int page = 0;
  while (b.size() < target) {
    if (page > 0) b.Raw(",");
    ++page;
    std::string text = g.Sentence(page % 2 + 1);
    b.Raw(R"({"pageNumber":)");
    b.Int(page);
    b.Raw(R"(,"pageWidth":612,"pageHeight":792,"markdown":)");
    b.Quoted(text);
    b.Raw(R"(,"html":)");
    b.Quoted("<p>" + text + "</p>");
    b.Raw("}");
  }
  b.Raw("]");
  FileTail(b, page);
}

// One small object of about 160 bytes, the same in both bodies below.
void SmallObject(Body& b, Generator& g, int i) {
  b.Raw(R"({"description":)");
  b.Quoted(g.Sentence(3));
  b.Raw(R"(,"quantity":)");
  b.Int(i % 17 + 1);
  b.Raw(R"(,"unit_price":)");
  b.Number(g.Coordinate());
  b.Raw(R"(,"sku":)");
  b.Quoted("SKU-" + std::to_string(100000 + i % 900000));
  b.Raw(R"(,"taxable":)");
  b.Raw(i % 3 == 0 ? "false" : "true");
  b.Raw(R"(,"currency":"EUR","unit":"pcs","page":)");
  b.Int(i / 40 + 1);
  b.Raw(R"(,"note":null})");
}

// An extract run whose output value is one long list of small objects: what a
// table extracted from a long document looks like.
void ExtractValues(Body& b, std::size_t target) {
  Generator g;
  b.Raw(
      R"({"object":"extract_run","id":"exr_bench","status":"PROCESSED","output":{"value":{"vendor":"Acme","line_items":[)");
  for (int i = 0; b.size() < target; ++i) {
    if (i > 0) b.Raw(",");
    SmallObject(b, g, i);
  }
  b.Raw(R"(]},"metadata":{}},"metadata":{"batch":"b1"},"reviewed":false,"edited":false,)");
  b.Raw(R"("config":{"schema":{"type":"object","properties":{"line_items":{"type":"array"}}}},)");
  b.Raw(
      R"("file":{"object":"file","id":"file_bench","name":"big.pdf","metadata":null,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"},)");
  b.Raw(R"("dashboardUrl":"https://dashboard.example.test/exr_bench","usage":{"credits":12.5},)");
  b.Raw(R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
}

// A stored file whose metadata holds members the file's metadata record does
// not declare: kept as its extra properties, never printed.
void FileMetadataMembers(Body& b, std::size_t target) {
  Generator g;
  b.Raw(R"({"object":"file","id":"file_bench","name":"big.txt","type":"txt","metadata":{"pageCount":12,)");
  for (int i = 0; b.size() < target; ++i) {
    if (i > 0) b.Raw(",");
    b.Quoted("field_" + std::to_string(1000000 + i));
    b.Raw(":");
    SmallObject(b, g, i);
  }
  b.Raw(R"(},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
}

// One page of the files list: about 200,000 rows in 32 MB, as a service that
// ignores the page size asked for would send them.
void FileList(Body& b, std::size_t target) {
  Generator g;
  b.Raw(R"({"object":"list","data":[)");
  for (int i = 0; b.size() < target; ++i) {
    if (i > 0) b.Raw(",");
    b.Raw(R"({"object":"file","id":)");
    b.Quoted("file_" + std::to_string(10000000 + i));
    b.Raw(R"(,"name":)");
    b.Quoted(g.Sentence(2 + i % 3) + ".pdf");
    b.Raw(R"(,"type":"pdf","metadata":{"pageCount":)");
    b.Int(i % 40 + 1);
    b.Raw(R"(},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
  }
  b.Raw(R"(],"nextPageToken":"tok_next_page"})");
}

// One page of the extract runs list: about 1,000,000 rows in 700 MB, each a
// run summary with its extractor, version and file, as a hostile service
// that ignores the page size asked for would send them.
void RunList(Body& b, std::size_t target) {
  Generator g;
  b.Raw(R"({"object":"list","data":[)");
  for (int i = 0; b.size() < target; ++i) {
    if (i > 0) b.Raw(",");
    const std::string id = std::to_string(10000000 + i);
    b.Raw(R"({"object":"extract_run","id":)");
    b.Quoted("exr_" + id);
    b.Raw(R"(,"extractor":{"object":"extractor","id":"ex_bench","name":"Invoices",)");
    b.Raw(R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"},)");
    b.Raw(R"("extractorVersion":{"object":"extractor_version","id":"exv_bench","version":"1.0",)");
    b.Raw(R"("extractorId":"ex_bench","createdAt":"2024-05-01T10:00:00Z"},"status":)");
    b.Raw(i % 7 == 0 ? R"("FAILED","failureReason":"INTERNAL","failureMessage":)" : R"("PROCESSED")");
    if (i % 7 == 0) b.Quoted(g.Sentence(6));
    b.Raw(R"(,"metadata":{"batch":)");
    b.Quoted("b" + std::to_string(i % 100));
    b.Raw(R"(},"reviewed":false,"edited":false,"file":{"object":"file","id":)");
    b.Quoted("file_" + id);
    b.Raw(R"(,"name":)");
    b.Quoted(g.Sentence(2 + i % 3) + ".pdf");
    b.Raw(R"(,"type":"pdf","metadata":{"pageCount":)");
    b.Int(i % 40 + 1);
    b.Raw(R"(},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"},"dashboardUrl":)");
    b.Quoted("https://dashboard.example.test/extract_runs/exr_" + id);
    b.Raw(R"(,"usage":{"credits":1.5},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:05:00Z"})");
  }
  b.Raw(R"(],"nextPageToken":"tok_next_page"})");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: korvel_gen_model parse|extract|file-text|file-objects|extract-values|file-metadata|file-list|"
                 "run-list "
                 "FILE [MEGABYTES]\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::size_t megabytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : (kind == "extract" ? 30 : 100);
  const std::size_t target = megabytes * 1000 * 1000;
  Body body;
  if (kind == "parse") {
    ParseRun(body, target);
  } else if (kind == "extract") {
    ExtractRun(body, target);
  } else if (kind == "file-text") {
    FileText(body, target);
  } else if (kind == "file-objects") {
    FileObjects(body, target);
  } else if (kind == "extract-values") {
    ExtractValues(body, target);
  } else if (kind == "file-metadata") {
    FileMetadataMembers(body, target);
  } else if (kind == "file-list") {
    FileList(body, target);
  } else if (kind == "run-list") {
    RunList(body, target);
  } else {
    std::fprintf(stderr, "korvel_gen_model: unknown kind %s\n", argv[1]);
    return 2;
  }
  if (!body.WriteTo(argv[2])) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
