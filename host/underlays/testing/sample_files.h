#pragma once

// Test support: small real files of the kinds underlays and point clouds
// attach, made the way their formats say (a PDF with a page tree and a
// cross-reference table, a DWFx zip package of fixed pages, a LAS file with
// its public header and points, a point-cloud project). Header-only; a
// test executable that uses DwfxPackage links libzip.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zip.h>

namespace Korv::Underlays::Testing {

// A PDF of `pages` empty letter-size pages.
inline std::string PdfFile(int pages) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t const xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t const offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A DWFx package whose sheets are `sheets` (one fixed page part each).
inline std::string DwfxPackage(std::vector<std::string> const& sheets) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* const buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* const archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  auto add = [&](std::string const& name, std::string const& text) {
    char* const copy = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(copy, text.data(), text.size());
    zip_source_t* const part = zip_source_buffer(archive, copy, text.size(), 1);
    zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE);
  };
  add("[Content_Types].xml", "<Types/>");
  for (std::string const& sheet : sheets) add("Documents/1/Pages/" + sheet + ".fpage", "<FixedPage/>");
  zip_close(archive);
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    zip_int64_t const size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    bytes.resize(static_cast<std::size_t>(size));
    zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

inline std::string DwfFile() { return "(DWF V06.00)PK\3\4 plain DWF stream"; }

// A version 7 design file's first element, then filler.
inline std::string DgnFile() { return std::string("\x08\x09\xFE\x02", 4) + std::string(60, '\0'); }

// A LAS 1.2 file of `points` points of format 0 (20 bytes each).
inline std::string LasFile(std::uint32_t points) {
  std::string las(227, '\0');
  auto put = [&](std::size_t at, void const* value, std::size_t size) { std::memcpy(las.data() + at, value, size); };
  auto u16 = [&](std::size_t at, std::uint16_t v) { put(at, &v, 2); };
  auto u32 = [&](std::size_t at, std::uint32_t v) { put(at, &v, 4); };
  auto f64 = [&](std::size_t at, double v) { put(at, &v, 8); };
  put(0, "LASF", 4);
  las[24] = 1;
  las[25] = 2;
  u16(94, 227);
  u32(96, 227);
  las[104] = 0;
  u16(105, 20);
  u32(107, points);
  for (std::size_t at : {131u, 139u, 147u}) f64(at, 0.001);
  f64(179, 10.0);  // max X, min X, max Y, min Y, max Z, min Z
  f64(187, 0.0);
  f64(195, 20.0);
  f64(203, 0.0);
  f64(211, 3.0);
  f64(219, 0.0);
  las += std::string(std::size_t{points} * 20, '\0');
  return las;
}

inline std::string ProjectFile(std::vector<std::string> const& scans) {
  std::string list;
  for (std::string const& scan : scans) list += (list.empty() ? "" : ", ") + std::string("{\"file\": \"") + scan + "\"}";
  return "{\"format\": \"korv-point-cloud-project\", \"version\": 1, \"scans\": [" + list + "]}\n";
}

}  // namespace Korv::Underlays::Testing
