/*
 * Turns a distance matrix into TSPLIB text. Rows are built in memory by one shared row writer, and
 * the lower-triangle text serves both as file content and as hash input. The hash therefore covers
 * only the diagonal and what lies below it, even when the full matrix is written.
 */
#include "references/environment_export.h"

#include "build_commit.h"
#include "driver/quorlan.h"
#include "system/sha256.h"

#ifndef QUORLAN_VERSION
#define QUORLAN_VERSION "unknown"
#endif

namespace {

void append_row(std::string& text, const double* const* distances, int row, int columns) {
  // Large enough for a blank, a sign, ten digits and the terminator: 13 bytes for a 32-bit int.
  char number[16];
  for (int j = 0; j < columns; j++) {
    // No blank leads or ends a row, since any extra byte would change the hash; distances 7.9 and
    // 3.2 give "7 3".
    std::snprintf(number, sizeof number, j == 0 ? "%d" : " %d", edge_weight(distances[row][j]));
    text += number;
  }
  text += '\n';
}

std::string lower_diag_rows(const double* const* distances, int cities) {
  std::string text;
  // Row i has i + 1 numbers, so 3 cities give rows of 1, 2 and 3.
  for (int i = 0; i < cities; i++) append_row(text, distances, i, i + 1);
  return text;
}

}  // namespace

std::string weights_sha256(const double* const* distances, int cities) {
  const std::string text = lower_diag_rows(distances, cities);
  return sha256_hex(text);
}

std::string export_name(const export_provenance& provenance) {
  std::string name = provenance.instance_name;
  // With seed 7, not the design's, the name becomes x_environment-seed_7_D_0.10_E_3.
  if (provenance.environment_seed != design_options.environment_seed)
    name += "_environment-seed_" + std::to_string(provenance.environment_seed);
  return name + "_D_" + provenance.change_degree + "_E_" + std::to_string(provenance.environment);
}

bool write_tsplib(std::FILE* file, const export_provenance& provenance, const double* const* distances,
                  int cities, matrix_format format) {
  std::string rows;
  if (format == matrix_format::lower_diag_row) {
    rows = lower_diag_rows(distances, cities);
  } else {
    for (int i = 0; i < cities; i++) append_row(rows, distances, i, cities);
  }
  const std::string name = provenance.instance_name;
  const std::string weights = weights_sha256(distances, cities);
  std::fprintf(file, "NAME : %s\n", export_name(provenance).c_str());
  std::fprintf(file, "TYPE : TSP\n");
  // One line of key=value words: provenance that a reader can check.
  std::fprintf(file,
               "COMMENT : quorlan environment=%d instance=%s instance_sha256=%s change_degree=%s "
               "environment_seed=%d version=%s commit=%s weights_sha256=%s\n",
               provenance.environment, name.c_str(), provenance.instance_sha256.c_str(),
               provenance.change_degree.c_str(), provenance.environment_seed, QUORLAN_VERSION, QUORLAN_COMMIT,
               weights.c_str());
  std::fprintf(file, "DIMENSION : %d\n", cities);
  std::fprintf(file, "EDGE_WEIGHT_TYPE : EXPLICIT\n");
  std::fprintf(file, "EDGE_WEIGHT_FORMAT : %s\n",
               format == matrix_format::full_matrix ? "FULL_MATRIX" : "LOWER_DIAG_ROW");
  std::fprintf(file, "EDGE_WEIGHT_SECTION\n");
  std::fputs(rows.c_str(), file);
  std::fprintf(file, "EOF\n");
  // The prints above go unchecked: ferror remembers their failures, and the flush brings out
  // errors still hidden by buffering. The caller still closes the file.
  return std::fflush(file) == 0 && !std::ferror(file);
}
