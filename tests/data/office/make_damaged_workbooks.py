#!/usr/bin/env python3
"""Writes workbooks damaged as files get damaged, which readers must refuse.

Usage: make_damaged_workbooks.py OUT_DIR

whole.xlsx: one stored sheet of 1,999 rows, cell A(r) holding r * 37 % 1000.
checksum.xlsx: that workbook with a byte of its stored sheet changed.
inflate.xlsx: the same deflated, a byte of its compressed sheet changed.
cut.xlsx: whole.xlsx cut after two thirds of its bytes, inside an entry.
doctype.xlsx: the sheet opening with a document type declaring an entity.
deep.xlsx: a sheet whose elements nest 300 deep.
entities.xlsx: a workbook part whose entities expand past 16,777,216 characters.
attribute.xlsx: a workbook part with a "<" in an attribute value.
text.xlsx: a text file, no archive at all.
"""
import os
import sys
import zipfile

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/package/2006/relationships"
good = ('<worksheet xmlns="%s"><sheetData>' % M + "".join(
    '<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r * 37 % 1000) for r in range(1, 2000))
    + "</sheetData></worksheet>")


def workbook(attributes="", after=""):
    """The workbook part of one sheet, with more attributes and elements."""
    return ('<workbook xmlns="%s" xmlns:r="%s"%s><sheets><sheet name="S" sheetId="1" '
            'r:id="rId1"/></sheets>%s</workbook>' % (M, R, attributes, after))


def book(name, sheet, method=zipfile.ZIP_STORED, part=workbook()):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", method) as z:
        z.writestr("xl/workbook.xml", part)
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship '
                   'Id="rId1" Target="worksheets/sheet1.xml" Type="ws"/></Relationships>' % P)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
    return path


def patch(path, change):
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    data = bytearray(open(path, "rb").read())
    start = info.header_offset + 30 + len(info.filename) + len(info.extra)
    change(data, start, info.compress_size)
    open(path, "wb").write(bytes(data))


def flip(at):
    def change(data, start, size):
        data[start + int(size * at)] ^= 0x55
    return change


patch(book("checksum.xlsx", good), flip(0.5))
patch(book("inflate.xlsx", good, zipfile.ZIP_DEFLATED), flip(0.1))
whole = open(book("whole.xlsx", good), "rb").read()
open(os.path.join(OUT, "cut.xlsx"), "wb").write(whole[:len(whole) * 2 // 3])
book("doctype.xlsx", '<!DOCTYPE w [<!ENTITY a "aaaa">]>' + good)
book("deep.xlsx", '<worksheet xmlns="%s">' % M + "<a>" * 300 + "</a>" * 300
     + "<sheetData/></worksheet>")
empty = '<worksheet xmlns="%s"><sheetData/></worksheet>' % M
book("entities.xlsx", empty, zipfile.ZIP_DEFLATED,
     '<!DOCTYPE workbook [<!ENTITY a "%s">]>' % ("x" * 65536)
     + workbook(after="<x>%s</x>" % ("&a;" * 257)))
book("attribute.xlsx", empty, part=workbook(' x="a<b"'))
open(os.path.join(OUT, "text.xlsx"), "w").write("not a workbook")
