#!/usr/bin/python3
"""Writes styled.ods, an .ods document written by hand as a zip archive of
XML (no package here writes .ods), whose cells take their formats from
common styles (styles.xml) and automatic styles (content.xml). Its one sheet
"Styled":

    A1 "Title"   style ce1: on the common style "Heading" (bold 14pt
                 "DejaVu Serif" by its font face), centred, red fill
    B1 (empty)   a picture frame of a 12x6 PNG lies here on the sheet,
                 1.1in from the left (column A is 1in wide), 0.1in down
    A2 1234.5    ce2: data style "#,##0.00", thin blue box
    B2 2024-05-17  ce3: date style dd/mm/yyyy
    C2 3.25      no style: column C's default cell style ce2
    A3 -2.5      ce4: a data style mapping value()>=0 to "0.0" and showing
                 the rest as "(0.0)"; green italic text
    B3 0.125     ce5: percentage "0.0%", top aligned, wrapped
    C3 12:30:00  a time, no style

Run: python3 make_styled_ods.py OUTPUT.ods
"""
import struct
import sys
import zipfile
import zlib

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'office:version="1.2"')

STYLES = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {NS}>
<office:font-face-decls>
<style:font-face style:name="Serif1" svg:font-family="'DejaVu Serif'"/>
</office:font-face-decls>
<office:styles>
<number:number-style style:name="N4">
<number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/>
</number:number-style>
<style:default-style style:family="table-cell">
<style:text-properties fo:font-size="10pt"/>
</style:default-style>
<style:style style:name="Default" style:family="table-cell"/>
<style:style style:name="Heading" style:family="table-cell" style:parent-style-name="Default">
<style:text-properties style:font-name="Serif1" fo:font-size="14pt" fo:font-weight="bold"/>
</style:style>
</office:styles>
</office:document-styles>
"""

CONTENT = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {NS}>
<office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>
<number:date-style style:name="N37">
<number:day number:style="long"/><number:text>/</number:text><number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/>
</number:date-style>
<number:number-style style:name="N5P0"><number:number number:decimal-places="1" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="N5">
<number:text>(</number:text><number:number number:decimal-places="1" number:min-integer-digits="1"/><number:text>)</number:text>
<style:map style:condition="value()&gt;=0" style:apply-style-name="N5P0"/>
</number:number-style>
<number:percentage-style style:name="N10">
<number:number number:decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text>
</number:percentage-style>
<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Heading">
<style:table-cell-properties fo:background-color="#ff0000"/>
<style:paragraph-properties fo:text-align="center"/>
</style:style>
<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N4">
<style:table-cell-properties fo:border="0.74pt solid #0000ff"/>
</style:style>
<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N37"/>
<style:style style:name="ce4" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N5">
<style:text-properties fo:color="#00ff00" fo:font-style="italic"/>
</style:style>
<style:style style:name="ce5" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N10">
<style:table-cell-properties style:vertical-align="top" fo:wrap-option="wrap"/>
</style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Styled">
<table:shapes>
<draw:frame svg:x="1.1in" svg:y="0.1in" svg:width="9pt" svg:height="4.5pt"><draw:image xlink:href="Pictures/p.png"/></draw:frame>
</table:shapes>
<table:table-column table:style-name="co1" table:default-cell-style-name="Default"/>
<table:table-column table:default-cell-style-name="Default"/>
<table:table-column table:default-cell-style-name="ce2"/>
<table:table-column table:number-columns-repeated="1021" table:default-cell-style-name="Default"/>
<table:table-row>
<table:table-cell table:style-name="ce1" office:value-type="string"><text:p>Title</text:p></table:table-cell>
<table:table-cell table:number-columns-repeated="1023"/>
</table:table-row>
<table:table-row>
<table:table-cell table:style-name="ce2" office:value-type="float" office:value="1234.5"><text:p>1,234.50</text:p></table:table-cell>
<table:table-cell table:style-name="ce3" office:value-type="date" office:date-value="2024-05-17"><text:p>17/05/2024</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="3.25"><text:p>3.25</text:p></table:table-cell>
</table:table-row>
<table:table-row>
<table:table-cell table:style-name="ce4" office:value-type="float" office:value="-2.5"><text:p>(2.5)</text:p></table:table-cell>
<table:table-cell table:style-name="ce5" office:value-type="percentage" office:value="0.125"><text:p>12.5%</text:p></table:table-cell>
<table:table-cell table:style-name="Default" office:value-type="time" office:time-value="PT12H30M00S"><text:p>12:30:00</text:p></table:table-cell>
</table:table-row>
<table:table-row table:number-rows-repeated="1048573"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
</table:table>
</office:spreadsheet></office:body>
</office:document-content>
"""


def png(width, height, rgb):
    """A plain RGB PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    rows = b''.join(b'\0' + bytes(rgb) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def write(path):
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet',
                   compress_type=zipfile.ZIP_STORED)
        z.writestr('styles.xml', STYLES, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('content.xml', CONTENT, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('Pictures/p.png', png(12, 6, (255, 0, 0)))


if __name__ == '__main__':
    write(sys.argv[1])
