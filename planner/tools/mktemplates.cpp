// Writes the workbook templates of the list exports: list1.xlsx (the coal
// catalogue, 20 columns) and list2.xlsx (a plan, 27 columns), each with a
// title row on Sheet1 that spans the columns the exports write into.
//   mktemplates OUTDIR
#include <xlsxwriter.h>

#include <cstdio>
#include <string>

namespace {

bool WriteTemplate(const std::string& path, const char* title, int columns) {
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) return false;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  lxw_format* titleFormat = workbook_add_format(wb);
  format_set_bold(titleFormat);
  format_set_font_size(titleFormat, 14);
  format_set_align(titleFormat, LXW_ALIGN_CENTER);
  format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* noteFormat = workbook_add_format(wb);
  format_set_font_color(noteFormat, LXW_COLOR_GRAY);
  worksheet_set_row(ws, 0, 24, nullptr);
  worksheet_merge_range(ws, 0, 0, 0, static_cast<lxw_col_t>(columns - 1), title, titleFormat);
  worksheet_merge_range(ws, 1, 0, 1, static_cast<lxw_col_t>(columns - 1), "Tolkan软件", noteFormat);
  worksheet_set_column(ws, 0, static_cast<lxw_col_t>(columns - 1), 10, nullptr);
  return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mktemplates OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteTemplate(dir + "/list1.xlsx", "煤库存", 20) || !WriteTemplate(dir + "/list2.xlsx", "历史配比方案", 27)) {
    std::fprintf(stderr, "mktemplates: cannot write the workbooks in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
