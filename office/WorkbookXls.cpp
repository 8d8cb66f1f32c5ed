// Reading an .xls through its own reader, after the compound file around it
// has been walked here.

#include "office/WorkbookRead_p.h"

#include "platform/rtl/Utf8.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Last, after the libraries' headers: the calls to them below go to the
// libraries once loaded.
#include "office/OfficeLibraries.h"

namespace office::reading {

namespace {

// The compound file around an .xls as the .xls reader walks it: its FAT,
// then the directory's chain of sectors. The reader converts each entry's
// name by the length the entry states without checking it against the 64
// bytes the name has, so an entry claiming more is refused here, as are a
// header, FAT or chain that point outside the file.
constexpr std::size_t kMaxXlsBytes = 256u << 20;

void CheckCompoundDirectory(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("no file " + path);
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        if (bytes.size() > kMaxXlsBytes) {
            std::fclose(f);
            Bad("the .xls file is too large");
        }
    }
    std::fclose(f);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (bytes.size() < 512)
        Bad("the .xls file is cut short");
    const unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12)
        Bad("the .xls file's sectors have no valid size");
    const std::size_t sectorSize = std::size_t{1} << shift;
    const std::size_t sectors = bytes.size() / sectorSize; // header sector included
    const auto sectorAt = [&](std::uint32_t s) -> std::size_t {
        if ((std::size_t{s} + 2) * sectorSize > bytes.size())
            Bad("a sector of the .xls file lies outside it");
        return (std::size_t{s} + 1) * sectorSize;
    };
    // FAT sectors: 109 in the header, more in the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t s = u32(0x4C + 4 * static_cast<std::size_t>(i));
        if (s < 0xFFFFFFFA)
            fatSectors.push_back(s);
    }
    std::uint32_t difat = u32(0x44);
    for (std::uint32_t blocks = u32(0x48); blocks > 0 && difat < 0xFFFFFFFA; --blocks) {
        if (fatSectors.size() > sectors)
            Bad("the .xls file's FAT is larger than the file");
        const std::size_t at = sectorAt(difat);
        const std::size_t last = sectorSize / 4 - 1;
        for (std::size_t i = 0; i < last; ++i) {
            const std::uint32_t s = u32(at + 4 * i);
            if (s < 0xFFFFFFFA)
                fatSectors.push_back(s);
        }
        difat = u32(at + 4 * last);
    }
    if (fatSectors.size() > sectors)
        Bad("the .xls file's FAT is larger than the file");
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors) {
        const std::size_t at = sectorAt(s);
        for (std::size_t i = 0; i < sectorSize / 4; ++i)
            fat.push_back(u32(at + 4 * i));
    }
    std::vector<bool> seen(sectors + 1, false);
    for (std::uint32_t s = u32(0x30); s != 0xFFFFFFFE;) {
        if (s >= fat.size() || s >= seen.size() || seen[s])
            Bad("the .xls file's directory chain is broken");
        seen[s] = true;
        const std::size_t at = sectorAt(s);
        for (std::size_t entry = at; entry + 128 <= at + sectorSize; entry += 128) {
            if (u16(entry + 0x40) > 64)
                Bad("a directory entry of the .xls file names more than its room");
        }
        s = fat[s];
    }
}

} // namespace

std::shared_ptr<TWorkbook> ReadXls(const std::string& path, TBudget& budget) {
    CheckCompoundDirectory(path);
    const void* handle = nullptr;
    struct TClose {
        const void*& h;
        ~TClose() {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK)
        Bad("not a readable .xls file");
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        Bad("the .xls file has no sheet");
    }
    auto book = std::make_shared<TWorkbook>();
    // The times of every sheet share one format.
    const TSharedText clock("hh:nn:ss");
    for (unsigned short s = 0; s < sheets && s < 256; ++s) {
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            Bad("a sheet cannot be read");
        auto sheet = std::make_shared<TSheet>();
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet->name = name;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            Bad("a sheet's size");
        if (rows > 65536 || columns > 256)
            Bad("a sheet larger than the format allows");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    Bad("a cell cannot be read");
                // The reader answers every position of the declared area, most
                // often empty: a record is made for a stored value only.
                if (value.type == FREEXL_CELL_NULL)
                    continue;
                TCell cell;
                double serial = 0;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.value = Variant(static_cast<double>(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.value = Variant(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = Variant(Utf8DecodeWide(
                        AnsiString(value.value.text_value ? value.value.text_value : "")));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value && ParseIsoDate(value.value.text_value, serial)) {
                        cell.value = Variant::FromDate(serial);
                        cell.format.numberFormat =
                            value.type == FREEXL_CELL_TIME ? clock : DayFormat();
                    }
                    break;
                default:
                    continue;
                }
                if (cell.value.IsText())
                    budget.Charge(TextCost(std::strlen(value.value.text_value)));
                budget.Charge(CellCost(cell));
                sheet->cells[{static_cast<int>(r + 1), c + 1}] = std::move(cell);
            }
        }
        book->sheets.push_back(sheet);
    }
    return book;
}

} // namespace office::reading
