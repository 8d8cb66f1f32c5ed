#pragma once
// Small picture files made byte by byte, for the picture readers' tests and
// the picture fuzz target's seeds: PNG (stored, uncompressed deflate, or a
// transparent picture of any size deflated at its best ratio),
// icon files of bitmap and PNG entries, and JPEG through libjpeg (the
// program links it). Header only.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace qvpictures {

inline void PutLe16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

inline void PutLe32(std::string& s, uint32_t v) {
    PutLe16(s, v & 0xFFFF);
    PutLe16(s, v >> 16);
}

inline void PutBe32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += static_cast<char>((v >> shift) & 0xFF);
    }
}

inline uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// A chunk: length, type, data and the CRC of type and data.
inline std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    PutBe32(chunk, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    PutBe32(chunk, Crc32(body));
    return chunk;
}

inline const std::string& PngSignature() {
    static const std::string signature("\x89PNG\r\n\x1A\n", 8);
    return signature;
}

// The IHDR chunk of an 8-bit RGBA picture of that size.
inline std::string PngHeader(uint32_t width, uint32_t height) {
    std::string ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return PngChunk("IHDR", ihdr);
}

// An 8-bit RGBA PNG; argb(x, y) gives 0xAARRGGBB.
inline std::string MakePng(int width, int height, const std::function<uint32_t(int, int)>& argb) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb(x, y);
            raw += static_cast<char>((c >> 16) & 0xFF);
            raw += static_cast<char>((c >> 8) & 0xFF);
            raw += static_cast<char>(c & 0xFF);
            raw += static_cast<char>(c >> 24);
        }
    }
    // zlib of stored blocks.
    std::string z("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        PutLe16(z, static_cast<uint32_t>(n));
        PutLe16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<uint8_t>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);
    return PngSignature() + PngHeader(static_cast<uint32_t>(width), static_cast<uint32_t>(height)) +
           PngChunk("IDAT", z) + PngChunk("IEND", "");
}

// An 8-bit RGBA PNG of transparent black: its rows of zeros deflated as
// matches of 258 bytes, about 13 bits each, so that a picture of hundreds of
// megabytes takes a file of a few.
inline std::string MakeBlankPng(uint32_t width, uint32_t height) {
    const uint64_t raw = uint64_t{height} * (1 + uint64_t{width} * 4);
    std::string z("\x78\x01", 2);
    uint32_t bits = 0;
    int used = 0;
    // Fixed Huffman codes go most significant bit first.
    auto put = [&](uint32_t code, int length) {
        for (int k = length - 1; k >= 0; --k) {
            bits |= ((code >> k) & 1u) << used;
            if (++used == 8) {
                z += static_cast<char>(bits);
                bits = 0;
                used = 0;
            }
        }
    };
    put(0b110, 3); // the last block (1), fixed codes (BTYPE 1, low bit first)
    put(0x30, 8);  // a literal 0
    uint64_t left = raw - 1;
    for (; left >= 258; left -= 258) {
        put(0xC5, 8); // length 258
        put(0, 5);    // distance 1
    }
    for (; left > 0; --left) {
        put(0x30, 8);
    }
    put(0, 7); // end of block
    if (used > 0) {
        z += static_cast<char>(bits);
    }
    PutBe32(z, static_cast<uint32_t>((raw % 65521) << 16 | 1));
    return PngSignature() + PngHeader(width, height) + PngChunk("IDAT", z) + PngChunk("IEND", "");
}

// One image of an icon file: a bitmap of `bits` per pixel with its AND
// mask, or the PNG bytes given.
struct IconImage {
    int width = 0;
    int height = 0;
    int bits = 32;
    // 0xAARRGGBB; at 8 bits and fewer the colour is looked up in palette
    // (its alpha ignored).
    std::function<uint32_t(int, int)> pixel;
    // True where the canvas shows through.
    std::function<bool(int, int)> masked;
    // 0x00RRGGBB, at 8 bits and fewer: 1 and 4 bits write as many colours
    // as given (the header's colour count), 8 bits all 256.
    std::vector<uint32_t> palette;
    std::string png;
};

// The image's bytes as an icon entry holds them: the bitmap header (twice
// the height), the palette, the colour rows and the mask rows from the
// bottom.
inline std::string IconEntryBytes(const IconImage& image) {
    if (!image.png.empty()) {
        return image.png;
    }
    std::vector<uint32_t> palette = image.palette;
    if (image.bits == 8) {
        palette.resize(256, 0);
    }
    std::string d;
    PutLe32(d, 40);
    PutLe32(d, static_cast<uint32_t>(image.width));
    PutLe32(d, static_cast<uint32_t>(image.height * 2));
    PutLe16(d, 1);
    PutLe16(d, static_cast<uint32_t>(image.bits));
    PutLe32(d, 0); // no compression
    PutLe32(d, 0);
    PutLe32(d, 0);
    PutLe32(d, 0);
    PutLe32(d, image.bits <= 4 ? static_cast<uint32_t>(palette.size()) : 0);
    PutLe32(d, 0);
    if (image.bits <= 8) {
        for (const uint32_t c : palette) {
            PutLe32(d, c & 0xFFFFFF);
        }
    }
    auto indexOf = [&](uint32_t argb) {
        for (size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] == (argb & 0xFFFFFF)) {
                return static_cast<uint32_t>(i);
            }
        }
        return 0u;
    };
    const size_t colourStride = (static_cast<size_t>(image.width) * image.bits + 31) / 32 * 4;
    const size_t maskStride = (static_cast<size_t>(image.width) + 31) / 32 * 4;
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(colourStride, '\0');
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = image.pixel(x, y);
            if (image.bits <= 8) {
                const int perByte = 8 / image.bits;
                const int shift = 8 - image.bits * (x % perByte + 1);
                row[x / perByte] = static_cast<char>(static_cast<uint8_t>(row[x / perByte]) |
                                                     (indexOf(c) << shift));
            } else {
                const size_t at = static_cast<size_t>(x) * (image.bits / 8);
                row[at] = static_cast<char>(c & 0xFF);
                row[at + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[at + 2] = static_cast<char>((c >> 16) & 0xFF);
                if (image.bits == 32) {
                    row[at + 3] = static_cast<char>(c >> 24);
                }
            }
        }
        d += row;
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(maskStride, '\0');
        for (int x = 0; x < image.width; ++x) {
            if (image.masked && image.masked(x, y)) {
                row[x / 8] =
                    static_cast<char>(static_cast<uint8_t>(row[x / 8]) | (0x80 >> (x % 8)));
            }
        }
        d += row;
    }
    return d;
}

// An icon file of the images in order: directory, then each image.
inline std::string MakeIcon(const std::vector<IconImage>& images) {
    std::string file;
    PutLe16(file, 0);
    PutLe16(file, 1);
    PutLe16(file, static_cast<uint32_t>(images.size()));
    std::string data;
    const size_t first = 6 + 16 * images.size();
    for (const IconImage& image : images) {
        const std::string bytes = IconEntryBytes(image);
        file += static_cast<char>(image.width >= 256 ? 0 : image.width);
        file += static_cast<char>(image.height >= 256 ? 0 : image.height);
        file += '\0';
        file += '\0';
        PutLe16(file, 1);
        PutLe16(file, static_cast<uint32_t>(image.bits));
        PutLe32(file, static_cast<uint32_t>(bytes.size()));
        PutLe32(file, static_cast<uint32_t>(first + data.size()));
        data += bytes;
    }
    return file + data;
}

// How MakeJpeg writes: the colour space of the samples it is given and
// whether the file is progressive.
struct JpegKind {
    J_COLOR_SPACE space = JCS_RGB; // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    bool progressive = false;
    int quality = 95;
    // For a grey progressive file: one scan per coefficient (64 scans), or
    // with refine each coefficient twice, at half and then full precision
    // (128 scans).
    bool scanPerCoefficient = false;
    bool refine = false;
};

// A JPEG file of the samples sample(x, y, out) writes (3, 1 or 4 bytes per
// pixel by the colour space; CMYK as Adobe's writers store it, inverted).
// Empty when the library fails.
inline std::string MakeJpeg(int width, int height, const JpegKind& kind,
                            const std::function<void(int, int, uint8_t*)>& sample) {
    const int components = kind.space == JCS_GRAYSCALE ? 1 : (kind.space == JCS_CMYK ? 4 : 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            sample(x, y, pixels.data() + (static_cast<size_t>(y) * width + x) * components);
        }
    }
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = kind.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kind.quality, TRUE);
    std::vector<jpeg_scan_info> script;
    if (kind.progressive && kind.scanPerCoefficient && components == 1) {
        const int passes = kind.refine ? 2 : 1;
        for (int k = 0; k < 64; ++k) {
            for (int pass = 0; pass < passes; ++pass) {
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.component_index[0] = 0;
                scan.Ss = k;
                scan.Se = k;
                scan.Ah = passes == 2 && pass == 1 ? 1 : 0;
                scan.Al = passes == 2 && pass == 0 ? 1 : 0;
                script.push_back(scan);
            }
        }
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    } else if (kind.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return file;
}

// The file with its frame header's size replaced (the first SOF0 or SOF2);
// unchanged when it has none.
inline std::string WithJpegFrameSize(std::string file, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 < file.size();) {
        if (static_cast<uint8_t>(file[at]) != 0xFF) {
            break;
        }
        const uint8_t marker = static_cast<uint8_t>(file[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            file[at + 5] = static_cast<char>(height >> 8);
            file[at + 6] = static_cast<char>(height & 0xFF);
            file[at + 7] = static_cast<char>(width >> 8);
            file[at + 8] = static_cast<char>(width & 0xFF);
            break;
        }
        at += 2 + ((static_cast<uint8_t>(file[at + 2]) << 8) | static_cast<uint8_t>(file[at + 3]));
    }
    return file;
}

} // namespace qvpictures
