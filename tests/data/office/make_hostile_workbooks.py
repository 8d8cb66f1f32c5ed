#!/usr/bin/env python3
"""Writes spreadsheet files that cost their readers the most per byte.

Usage: make_hostile_workbooks.py OUT_DIR [--full]

Each file is small on disk and large in what a careless reader makes of it.
Without --full the repeated parts are scaled down so that tests and fuzz
seeds stay quick, yet every file still passes what a reader may spend on a
file of its size; --full writes them at the sizes the benchmark measures.
The sheets are written as a stream, so that no file needs its inflated size
in this script's memory.
"""
import os
import sys
import zipfile

OUT = sys.argv[1]
FULL = "--full" in sys.argv[2:]

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def xlsx(name, sheet_chunks, shared_chunks=None, styles=None):
    """sheet_chunks and shared_chunks yield the parts' bytes piece by piece;
    styles is the styles part whole."""
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"/>')
        z.writestr("xl/workbook.xml",
                   f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        rels = (f'<Relationships xmlns="{PKG}">'
                '<Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="ws"/>')
        if shared_chunks is not None:
            rels += '<Relationship Id="rId2" Target="sharedStrings.xml" Type="ss"/>'
        if styles is not None:
            rels += '<Relationship Id="rId3" Target="styles.xml" Type="st"/>'
            z.writestr("xl/styles.xml", styles)
        z.writestr("xl/_rels/workbook.xml.rels", rels + "</Relationships>")
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            for chunk in sheet_chunks:
                f.write(chunk.encode())
        if shared_chunks is not None:
            with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
                for chunk in shared_chunks:
                    f.write(chunk.encode())
    return path


def sheet(rows):
    yield f'<worksheet xmlns="{MAIN}"><sheetData>'
    yield from rows
    yield "</sheetData></worksheet>"


def corners(last):
    """Cells at A1 and at `last` only."""
    row = "".join(ch for ch in last if ch.isdigit())
    return sheet(['<row r="1"><c r="A1"><v>1</v></c></row>',
                  f'<row r="{row}"><c r="{last}"><v>2</v></c></row>'])


def one_long_text(length, cells):
    def shared():
        yield f'<sst xmlns="{MAIN}"><si><t>'
        for _ in range(length // 1000):
            yield "x" * 1000
        yield "x" * (length % 1000)
        yield "</t></si></sst>"
    rows = (f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>' for r in range(1, cells + 1))
    return sheet(rows), shared()


def many_texts(count):
    def shared():
        yield f'<sst xmlns="{MAIN}">'
        for _ in range(count // 1000):
            yield "<si><t>a</t></si>" * 1000
        yield "</sst>"
    return sheet(['<row r="1"><c r="A1" t="s"><v>0</v></c></row>']), shared()


def many_cells(rows, columns):
    cell = "<c><v>1</v></c>" * columns
    return sheet(f'<row r="{r}">{cell}</row>' for r in range(1, rows + 1))


def blanks(megabytes):
    def rows():
        for _ in range(megabytes):
            yield " " * (1 << 20)
    return sheet(rows())


# The literal of the long number format, and the cells that share it: ten in
# each row, each column its own value (1 to 10).
FORMAT_LITERAL = "q" * 60000
FORMAT_ROWS = 10000 if FULL else 100


def shared_format():
    """One number format, the literal after a digit, on every cell."""
    code = '0&quot;' + FORMAT_LITERAL + '&quot;'
    styles = (f'<styleSheet xmlns="{MAIN}"><numFmts count="1">'
              f'<numFmt numFmtId="164" formatCode="{code}"/></numFmts>'
              '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/>'
              '</cellXfs></styleSheet>')
    row = "<row>" + "".join(f'<c s="1"><v>{v}</v></c>' for v in range(1, 11)) + "</row>"
    return sheet(row for _ in range(FORMAT_ROWS)), styles


def ods(name, row_xml, styles_xml=""):
    path = os.path.join(OUT, name)
    content = ('<office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
               'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
               + styles_xml + '<office:body><office:spreadsheet><table:table table:name="Sheet1">'
               + row_xml + '</table:table></office:spreadsheet></office:body>'
               '</office:document-content>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("content.xml", content)
    return path


def shared_data_style():
    """One data style, the literal after a digit, named by a cell style for
    each column of a row of ten repeated down the rows."""
    styles = ('<office:automatic-styles><number:number-style style:name="N1">'
              '<number:number number:min-integer-digits="1"/>'
              f'<number:text>{FORMAT_LITERAL}</number:text></number:number-style>'
              + "".join(f'<style:style style:name="ce{v}" style:family="table-cell" '
                        'style:data-style-name="N1"/>' for v in range(1, 11))
              + '</office:automatic-styles>')
    row = (f'<table:table-row table:number-rows-repeated="{FORMAT_ROWS}">'
           + "".join(f'<table:table-cell table:style-name="ce{v}" office:value-type="float" '
                     f'office:value="{v}"/>' for v in range(1, 11))
           + '</table:table-row>')
    return row, styles


def repeated(columns, rows=1):
    return (f'<table:table-row table:number-rows-repeated="{rows}">'
            f'<table:table-cell table:number-columns-repeated="{columns}" '
            'office:value-type="float" office:value="1"/></table:table-row>')


os.makedirs(OUT, exist_ok=True)
xlsx("corners_fan4096.xlsx", corners("FAN4096"))
xlsx("corners_amj1024.xlsx", corners("AMJ1024"))
s, t = one_long_text(1000000 if FULL else 100000, 1000)
xlsx("long_text_1000_cells.xlsx", s, t)
s, t = one_long_text(100000, 100)
xlsx("long_text_100_cells.xlsx", s, t)
s, t = one_long_text(1, 100000)
xlsx("short_text_100000_cells.xlsx", s, t)
s, t = many_texts(15000000 if FULL else 600000)
xlsx("many_texts.xlsx", s, t)
xlsx("many_cells.xlsx", many_cells(*((4096, 4096) if FULL else (1024, 256))))
xlsx("blank_sheet.xlsx", blanks(250 if FULL else 40))
s, t = shared_format()
xlsx("shared_format.xlsx", s, styles=t)
ods("shared_format.ods", *shared_data_style())
ods("repeat_cell.ods", repeated(1, 1000000))
ods("repeat_to_cap.ods", repeated(16384, 1024))
