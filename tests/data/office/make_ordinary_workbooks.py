#!/usr/bin/env python3
"""Writes workbooks as people make them, which every reader must open.

Usage: make_ordinary_workbooks.py OUT_DIR

table.xlsx: 16,000 rows of 10 whole numbers, written by openpyxl.
table.ods: the same table as an OpenDocument spreadsheet.
numbers.xlsx: 160,000 plain numbers (10,000 rows of 16), a file of about
12 kB whose cells cost the grid far more than its bytes: written as some
writers do, its rows and cells without their references, which deflate
leaves almost nothing of.
Cell (row r, column c), both from 0, of the table holds r * 10 + c; every
cell of numbers.xlsx holds 7.
"""
import os
import sys
import zipfile

import openpyxl

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet("Table")
for r in range(16000):
    sheet.append([r * 10 + c for c in range(10)])
book.save(os.path.join(OUT, "table.xlsx"))

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
with zipfile.ZipFile(os.path.join(OUT, "numbers.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" '
               'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
               f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
               '<sheet name="Numbers" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
               f'Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    row = "<row>" + "<c><v>7</v></c>" * 16 + "</row>"
    z.writestr("xl/worksheets/sheet1.xml",
               f'<worksheet xmlns="{MAIN}"><sheetData>' + row * 10000
               + "</sheetData></worksheet>")

rows = []
for r in range(16000):
    cells = "".join(
        f'<table:table-cell office:value-type="float" office:value="{r * 10 + c}">'
        f"<text:p>{r * 10 + c}</text:p></table:table-cell>"
        for c in range(10))
    rows.append(f"<table:table-row>{cells}</table:table-row>")
content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
           'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
           '<office:body><office:spreadsheet><table:table table:name="Table">'
           + "".join(rows) + "</table:table></office:spreadsheet></office:body>"
           "</office:document-content>")
with zipfile.ZipFile(os.path.join(OUT, "table.ods"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
               compress_type=zipfile.ZIP_STORED)
    z.writestr("content.xml", content)
