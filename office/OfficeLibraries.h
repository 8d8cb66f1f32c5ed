#pragma once
// The office servers' file libraries (zip archives, the xlsx writer, the
// xls reader) are loaded when a workbook or document is first read or
// written, not linked: a program that never exports starts without them and
// the libraries they bring (the zip library alone brings a cryptography
// library of thousands of symbols to bind). Included after those libraries'
// headers, by the files that call them: each call below goes to the function
// of the loaded library, found once per call site.

#include <type_traits>

namespace qvoffice {

enum class TLibrary { Zip, XlsxWriter, FreeXL };

// The address of `symbol` in `library`, loading the library on first use;
// throws EOleException naming the library when it or the symbol cannot be
// found.
void* LibrarySymbol(TLibrary library, const char* symbol);

// The entry of one call site (Tag is a type of its own per site), resolved
// on its first call.
template <typename F, typename Tag> F Entry(TLibrary library, const char* symbol, Tag) {
    static_assert(std::is_pointer_v<F>);
    static const F entry = reinterpret_cast<F>(LibrarySymbol(library, symbol));
    return entry;
}

} // namespace qvoffice

#define QV_OFFICE_CALL(library, name)                                                              \
    (qvoffice::Entry<decltype(&::name)>(qvoffice::TLibrary::library, #name, [] {}))

#define zip_close(...) QV_OFFICE_CALL(Zip, zip_close)(__VA_ARGS__)
#define zip_discard(...) QV_OFFICE_CALL(Zip, zip_discard)(__VA_ARGS__)
#define zip_error_code_zip(...) QV_OFFICE_CALL(Zip, zip_error_code_zip)(__VA_ARGS__)
#define zip_error_fini(...) QV_OFFICE_CALL(Zip, zip_error_fini)(__VA_ARGS__)
#define zip_error_init_with_code(...) QV_OFFICE_CALL(Zip, zip_error_init_with_code)(__VA_ARGS__)
#define zip_error_strerror(...) QV_OFFICE_CALL(Zip, zip_error_strerror)(__VA_ARGS__)
#define zip_fclose(...) QV_OFFICE_CALL(Zip, zip_fclose)(__VA_ARGS__)
#define zip_file_get_error(...) QV_OFFICE_CALL(Zip, zip_file_get_error)(__VA_ARGS__)
#define zip_file_add(...) QV_OFFICE_CALL(Zip, zip_file_add)(__VA_ARGS__)
#define zip_fopen_index(...) QV_OFFICE_CALL(Zip, zip_fopen_index)(__VA_ARGS__)
#define zip_fread(...) QV_OFFICE_CALL(Zip, zip_fread)(__VA_ARGS__)
#define zip_get_name(...) QV_OFFICE_CALL(Zip, zip_get_name)(__VA_ARGS__)
#define zip_get_num_entries(...) QV_OFFICE_CALL(Zip, zip_get_num_entries)(__VA_ARGS__)
#define zip_name_locate(...) QV_OFFICE_CALL(Zip, zip_name_locate)(__VA_ARGS__)
#define zip_open(...) QV_OFFICE_CALL(Zip, zip_open)(__VA_ARGS__)
#define zip_source_buffer(...) QV_OFFICE_CALL(Zip, zip_source_buffer)(__VA_ARGS__)
#define zip_source_free(...) QV_OFFICE_CALL(Zip, zip_source_free)(__VA_ARGS__)
#define zip_stat_index(...) QV_OFFICE_CALL(Zip, zip_stat_index)(__VA_ARGS__)
#define zip_stat_init(...) QV_OFFICE_CALL(Zip, zip_stat_init)(__VA_ARGS__)
#define zip_strerror(...) QV_OFFICE_CALL(Zip, zip_strerror)(__VA_ARGS__)
#define format_set_align(...) QV_OFFICE_CALL(XlsxWriter, format_set_align)(__VA_ARGS__)
#define format_set_bg_color(...) QV_OFFICE_CALL(XlsxWriter, format_set_bg_color)(__VA_ARGS__)
#define format_set_bold(...) QV_OFFICE_CALL(XlsxWriter, format_set_bold)(__VA_ARGS__)
#define format_set_bottom(...) QV_OFFICE_CALL(XlsxWriter, format_set_bottom)(__VA_ARGS__)
#define format_set_bottom_color(...)                                                               \
    QV_OFFICE_CALL(XlsxWriter, format_set_bottom_color)(__VA_ARGS__)
#define format_set_font_color(...) QV_OFFICE_CALL(XlsxWriter, format_set_font_color)(__VA_ARGS__)
#define format_set_font_name(...) QV_OFFICE_CALL(XlsxWriter, format_set_font_name)(__VA_ARGS__)
#define format_set_font_size(...) QV_OFFICE_CALL(XlsxWriter, format_set_font_size)(__VA_ARGS__)
#define format_set_font_strikeout(...)                                                             \
    QV_OFFICE_CALL(XlsxWriter, format_set_font_strikeout)(__VA_ARGS__)
#define format_set_italic(...) QV_OFFICE_CALL(XlsxWriter, format_set_italic)(__VA_ARGS__)
#define format_set_left(...) QV_OFFICE_CALL(XlsxWriter, format_set_left)(__VA_ARGS__)
#define format_set_left_color(...) QV_OFFICE_CALL(XlsxWriter, format_set_left_color)(__VA_ARGS__)
#define format_set_num_format(...) QV_OFFICE_CALL(XlsxWriter, format_set_num_format)(__VA_ARGS__)
#define format_set_pattern(...) QV_OFFICE_CALL(XlsxWriter, format_set_pattern)(__VA_ARGS__)
#define format_set_right(...) QV_OFFICE_CALL(XlsxWriter, format_set_right)(__VA_ARGS__)
#define format_set_right_color(...) QV_OFFICE_CALL(XlsxWriter, format_set_right_color)(__VA_ARGS__)
#define format_set_text_wrap(...) QV_OFFICE_CALL(XlsxWriter, format_set_text_wrap)(__VA_ARGS__)
#define format_set_top(...) QV_OFFICE_CALL(XlsxWriter, format_set_top)(__VA_ARGS__)
#define format_set_top_color(...) QV_OFFICE_CALL(XlsxWriter, format_set_top_color)(__VA_ARGS__)
#define format_set_underline(...) QV_OFFICE_CALL(XlsxWriter, format_set_underline)(__VA_ARGS__)
#define lxw_strerror(...) QV_OFFICE_CALL(XlsxWriter, lxw_strerror)(__VA_ARGS__)
#define workbook_add_format(...) QV_OFFICE_CALL(XlsxWriter, workbook_add_format)(__VA_ARGS__)
#define workbook_add_worksheet(...) QV_OFFICE_CALL(XlsxWriter, workbook_add_worksheet)(__VA_ARGS__)
#define workbook_close(...) QV_OFFICE_CALL(XlsxWriter, workbook_close)(__VA_ARGS__)
#define workbook_new_opt(...) QV_OFFICE_CALL(XlsxWriter, workbook_new_opt)(__VA_ARGS__)
#define worksheet_activate(...) QV_OFFICE_CALL(XlsxWriter, worksheet_activate)(__VA_ARGS__)
#define worksheet_freeze_panes(...) QV_OFFICE_CALL(XlsxWriter, worksheet_freeze_panes)(__VA_ARGS__)
#define worksheet_insert_image_buffer_opt(...)                                                     \
    QV_OFFICE_CALL(XlsxWriter, worksheet_insert_image_buffer_opt)(__VA_ARGS__)
#define worksheet_merge_range(...) QV_OFFICE_CALL(XlsxWriter, worksheet_merge_range)(__VA_ARGS__)
#define worksheet_set_column_pixels_opt(...)                                                       \
    QV_OFFICE_CALL(XlsxWriter, worksheet_set_column_pixels_opt)(__VA_ARGS__)
#define worksheet_set_default_row(...)                                                             \
    QV_OFFICE_CALL(XlsxWriter, worksheet_set_default_row)(__VA_ARGS__)
#define worksheet_set_row_opt(...) QV_OFFICE_CALL(XlsxWriter, worksheet_set_row_opt)(__VA_ARGS__)
#define worksheet_write_blank(...) QV_OFFICE_CALL(XlsxWriter, worksheet_write_blank)(__VA_ARGS__)
#define worksheet_write_boolean(...)                                                               \
    QV_OFFICE_CALL(XlsxWriter, worksheet_write_boolean)(__VA_ARGS__)
#define worksheet_write_comment(...)                                                               \
    QV_OFFICE_CALL(XlsxWriter, worksheet_write_comment)(__VA_ARGS__)
#define worksheet_write_formula(...)                                                               \
    QV_OFFICE_CALL(XlsxWriter, worksheet_write_formula)(__VA_ARGS__)
#define worksheet_write_formula_num(...)                                                           \
    QV_OFFICE_CALL(XlsxWriter, worksheet_write_formula_num)(__VA_ARGS__)
#define worksheet_write_formula_str(...)                                                           \
    QV_OFFICE_CALL(XlsxWriter, worksheet_write_formula_str)(__VA_ARGS__)
#define worksheet_write_number(...) QV_OFFICE_CALL(XlsxWriter, worksheet_write_number)(__VA_ARGS__)
#define worksheet_write_string(...) QV_OFFICE_CALL(XlsxWriter, worksheet_write_string)(__VA_ARGS__)
#define freexl_close(...) QV_OFFICE_CALL(FreeXL, freexl_close)(__VA_ARGS__)
#define freexl_get_cell_value(...) QV_OFFICE_CALL(FreeXL, freexl_get_cell_value)(__VA_ARGS__)
#define freexl_get_info(...) QV_OFFICE_CALL(FreeXL, freexl_get_info)(__VA_ARGS__)
#define freexl_get_worksheet_name(...)                                                             \
    QV_OFFICE_CALL(FreeXL, freexl_get_worksheet_name)(__VA_ARGS__)
#define freexl_open(...) QV_OFFICE_CALL(FreeXL, freexl_open)(__VA_ARGS__)
#define freexl_select_active_worksheet(...)                                                        \
    QV_OFFICE_CALL(FreeXL, freexl_select_active_worksheet)(__VA_ARGS__)
#define freexl_worksheet_dimensions(...)                                                           \
    QV_OFFICE_CALL(FreeXL, freexl_worksheet_dimensions)(__VA_ARGS__)
