#!/usr/bin/env python3
"""Writes workbooks as people make them, which every reader must open.

Usage: make_ordinary_workbooks.py OUT_DIR

table.xlsx: 16,000 rows of 10 whole numbers, written by openpyxl.
table.ods: the same table as an OpenDocument spreadsheet.
numbers.xlsx: 160,000 plain numbers (10,000 rows of 16), a small file
whose cells cost the grid far more than its bytes, written by openpyxl.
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

book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet("Numbers")
for r in range(10000):
    sheet.append([7] * 16)
book.save(os.path.join(OUT, "numbers.xlsx"))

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
