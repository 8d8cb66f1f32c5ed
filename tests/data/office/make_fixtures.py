#!/usr/bin/python3
"""Makes the workbook fixtures the office tests read: sample.ods, written by
hand as a zip archive of XML (no package here writes .ods), and sample.xls,
written with xlwt. Both hold the same sheet "Data":

    A1 "Name"   B1 "Value"   C1:D1 merged, "merged"
    A2 "x"      B2 1.5
    A3 (empty)  B3 =B2*2 (result 3; .ods only, .xls holds the number 3)
    A4 the date 2024-05-17 (serial 45429)

colours.xlsx, written by hand as a zip archive of XML so that every colour
is given as the file gives it ("AARRGGBB"), holds the sheet "Colours":

    A1 "font"   font colour FF112233
    B1 "fill"   solid fill, foreground FFAABBCC
    C1 "both"   font colour 80405060 (its alpha byte is no part of the
                colour), fill FF0000FF

Run from anywhere: python3 make_fixtures.py
"""
import datetime
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

CONTENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2">
<office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>
<style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="30pt"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Data">
<table:table-column table:style-name="co1" table:number-columns-repeated="2"/>
<table:table-column table:number-columns-repeated="1022"/>
<table:table-row table:style-name="ro1">
<table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Value</text:p></table:table-cell>
<table:table-cell office:value-type="string" table:number-columns-spanned="2" table:number-rows-spanned="1"><text:p>merged</text:p></table:table-cell>
<table:covered-table-cell/>
</table:table-row>
<table:table-row>
<table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="1.5"><text:p>1.500</text:p></table:table-cell>
</table:table-row>
<table:table-row>
<table:table-cell/>
<table:table-cell table:formula="of:=[.B2]*2" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>
</table:table-row>
<table:table-row>
<table:table-cell office:value-type="date" office:date-value="2024-05-17"><text:p>17/05/24</text:p></table:table-cell>
</table:table-row>
<table:table-row table:number-rows-repeated="1048572"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document-content>
"""

MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
"""


def write_ods(path):
    fixed = (1980, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(path, "w") as z:
        # The mimetype entry comes first and unpacked, as readers expect.
        z.writestr(zipfile.ZipInfo("mimetype", fixed),
                   "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        for name, text in (("content.xml", CONTENT), ("META-INF/manifest.xml", MANIFEST)):
            z.writestr(zipfile.ZipInfo(name, fixed), text, compress_type=zipfile.ZIP_DEFLATED)


def write_xls(path):
    # Only this fixture needs xlwt.
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    sheet.write(0, 0, "Name")
    sheet.write(0, 1, "Value")
    sheet.write_merge(0, 0, 2, 3, "merged")
    sheet.write(1, 0, "x")
    sheet.write(1, 1, 1.5, xlwt.easyxf(num_format_str="0.000"))
    sheet.write(2, 1, 3.0)
    sheet.write(3, 0, datetime.date(2024, 5, 17), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
    book.save(path)


XLSX_PARTS = {
    "[Content_Types].xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>
""",
    "_rels/.rels": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>
""",
    "xl/workbook.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Colours" sheetId="1" r:id="rId1"/></sheets>
</workbook>
""",
    "xl/_rels/workbook.xml.rels": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>
""",
    "xl/styles.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="3">
<font><sz val="11"/><name val="Calibri"/></font>
<font><sz val="11"/><color rgb="FF112233"/><name val="Calibri"/></font>
<font><sz val="11"/><color rgb="80405060"/><name val="Calibri"/></font>
</fonts>
<fills count="4">
<fill><patternFill patternType="none"/></fill>
<fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFAABBCC"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FF0000FF"/><bgColor indexed="64"/></patternFill></fill>
</fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="4">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>
<xf numFmtId="0" fontId="2" fillId="3" borderId="0" xfId="0" applyFont="1" applyFill="1"/>
</cellXfs>
</styleSheet>
""",
    "xl/worksheets/sheet1.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="1">
<c r="A1" s="1" t="inlineStr"><is><t>font</t></is></c>
<c r="B1" s="2" t="inlineStr"><is><t>fill</t></is></c>
<c r="C1" s="3" t="inlineStr"><is><t>both</t></is></c>
</row>
</sheetData>
</worksheet>
""",
}


def write_colours_xlsx(path):
    fixed = (1980, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(path, "w") as z:
        for name, text in XLSX_PARTS.items():
            z.writestr(zipfile.ZipInfo(name, fixed), text, compress_type=zipfile.ZIP_DEFLATED)


# numformats.xlsx: built-in format numbers without codes in the file, one
# custom code, and dates on both sides of the serial calendar's 1900-02-29.
NUMFORMATS_STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00_);[Red](#,##0.00)"/></numFmts>
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="6">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="44" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="46" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="16" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
</cellXfs>
</styleSheet>
"""

NUMFORMATS_SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="1">
<c r="A1" s="1"><v>-1234.5</v></c>
<c r="B1" s="2"><v>59</v></c>
<c r="C1" s="2"><v>60</v></c>
<c r="D1" s="3"><v>-3</v></c>
<c r="E1" s="4"><v>1.5</v></c>
<c r="F1" s="5"><v>1</v></c>
</row>
</sheetData>
</worksheet>
"""


def write_numformats_xlsx(path):
    fixed = (1980, 1, 1, 0, 0, 0)
    parts = dict(XLSX_PARTS)
    parts["xl/styles.xml"] = NUMFORMATS_STYLES
    parts["xl/worksheets/sheet1.xml"] = NUMFORMATS_SHEET
    with zipfile.ZipFile(path, "w") as z:
        for name, text in parts.items():
            z.writestr(zipfile.ZipInfo(name, fixed), text, compress_type=zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    write_ods(os.path.join(HERE, "sample.ods"))
    write_xls(os.path.join(HERE, "sample.xls"))
    write_colours_xlsx(os.path.join(HERE, "colours.xlsx"))
    write_numformats_xlsx(os.path.join(HERE, "numformats.xlsx"))
