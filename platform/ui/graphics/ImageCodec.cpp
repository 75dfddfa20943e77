/*
 * Compressed pictures become CGImages here, and CGImages become PNG or JPEG bytes. decode() picks
 * the format from the leading bytes; PNG and the first GIF picture are decoded at once into pooled
 * memory that the image then shares, while a JPEG has just its header read and is decompressed
 * when its pixels are first asked for. Each decoder delivers B, G, R, A rows of width * 4 bytes
 * with colour premultiplied, and the PNG encoder divides the alpha out again. libpng and libjpeg
 * report errors by jumping back to a setjmp, so results that must survive a failure live in
 * structures owned by the caller; giflib returns codes instead.
 */
#include "platform/ui/graphics/ImageCodec.h"

#include "platform/ui/graphics/PixelBufferPool.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pf::ImageCodec {
namespace {

// Pixel memory of `size` bytes, recycled from pictures no longer used: its old contents stay until overwritten.
std::shared_ptr<uint8_t> takePixels(std::size_t size) {
    return PixelBufferPool::shared().take(size);
}

void premultiply(uint8_t* bgra, std::size_t size) {
    // Rounds to the nearest value: a colour of 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
    // Alpha 0 turns the colour to 0, and opaque pixels are skipped because they would not change.
    for (std::size_t i = 0; i + 3 < size; i += 4) {
        unsigned a = bgra[i + 3];
        if (a != 255) {
            for (int c = 0; c < 3; ++c) {
                bgra[i + c] = uint8_t((bgra[i + c] * a + 127) / 255);
            }
        }
    }
}

// Straight-alpha bytes R, G, B, A (or R, G, B without alpha) of premultiplied pixels.
// One row of the image as straight (not premultiplied) R, G, B (and A) bytes.
void unpremultipliedRow(const CGImage& image, int y, bool withAlpha, uint8_t* dst) {
    int channels = withAlpha ? 4 : 3;
    // For a deferred image, the first call to pixels() is what decompresses it.
    const uint8_t* src = image.pixels() + std::size_t(y) * image.bytesPerRow();
    for (int x = 0; x < image.width(); ++x, src += 4, dst += channels) {
        unsigned a = src[3];
        for (int c = 0; c < 3; ++c) {
            // Index 2 - c turns the stored B, G, R into R, G, B.
            unsigned v = src[2 - c];
            if (withAlpha && a != 255) {
                // The division is rounded and capped, since a colour larger than its alpha would
                // pass 255. Rounding loses a little: 100 at alpha 128 gives 199, though 200
                // premultiplies to 100 as well. Alpha 0 has no colour to recover and gives 0.
                v = a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a);
            }
            dst[c] = uint8_t(v);
        }
        if (withAlpha) {
            dst[3] = uint8_t(a);
        }
    }
}

bool tooLarge(uint64_t width, uint64_t height) {
    // The product is taken in 64 bits, where two 32-bit sides cannot overflow. A side of zero is
    // refused too, so callers may allocate and divide into rows without checking again.
    return width == 0 || height == 0 || width * height > uint64_t(kMaxPixels);
}

// ---- PNG ----

struct PngInput {
    const uint8_t* bytes;
    std::size_t length;
    // Never passes length, so length - offset cannot wrap around.
    std::size_t offset;
};

struct PngRead {
    // Held here and not in readPng, so that a jump out of libpng leaves the memory owned and it is
    // released with this structure.
    std::shared_ptr<uint8_t> pixels; // every byte written by the decoder
    // Pointers into pixels, one per row, as png_read_image wants them.
    std::vector<png_bytep> rows;
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::string error;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // libpng expects exactly the count it asked for, so a short input has to be an error.
    // png_error does not return, so the copy below is not reached.
    if (count > in->length - in->offset) {
        png_error(png, "truncated PNG");
    }
    std::memcpy(out, in->bytes + in->offset, count);
    in->offset += count;
}

void pngError(png_structp png, png_const_charp message) {
    auto* result = static_cast<PngRead*>(png_get_error_ptr(png));
    // The reader passes its PngRead as the error pointer; the writer passes null and its message
    // is dropped.
    if (result) {
        result->error = message ? message : "PNG error";
    }
    // libpng requires that an error handler never return; this lands in the setjmp of readPng or
    // writePng.
    png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Only plain values live in this frame across setjmp; the results go to `out`.
bool readPng(PngInput* in, PngRead* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, out, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Any later libpng error arrives here as a second return of setjmp, so one branch cleans up
    // for every call below. info may also be null when it could not be created.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, in, pngReadFromMemory);
    // Sides are limited to 16,777,216 pixels and a chunk's memory to 8 MiB. These must be set
    // before png_read_info, which already parses chunks whose sizes the file chooses.
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (tooLarge(width, height)) {
        out->error = "picture too large";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    int colorType = png_get_color_type(png, info);
    // A tRNS chunk gives transparency to pictures whose colour type has no alpha channel, so both
    // are looked at.
    out->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Together these bring each PNG kind to four 8-bit channels: palettes, small grey depths and
    // tRNS are expanded, 16 bits cut to 8, grey spread to three colours, the order turned to B, G,
    // R, and a 255 byte added where there is no alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are spaced width * 4 bytes apart, so a longer row would run into the
    // next one and past the end of the buffer.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        out->error = "unexpected PNG layout";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out->width = int(width);
    out->height = int(height);
    // Widened before multiplying, so the byte count is not computed in 32 bits.
    out->pixels = takePixels(std::size_t(width) * 4 * height);
    out->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        out->rows[y] = out->pixels.get() + std::size_t(y) * width * 4;
    }
    // Runs all the passes of an interlaced picture over the same rows.
    png_read_image(png, out->rows.data());
    // Reads on to the end of the file, so data cut off after the last row still fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::optional<Decoded> decodePng(const uint8_t* bytes, std::size_t length, std::string* error) {
    PngInput in{bytes, length, 0};
    PngRead result;
    if (!readPng(&in, &result)) {
        if (error) {
            *error = result.error.empty() ? "unreadable PNG" : result.error;
        }
        return std::nullopt;
    }
    // Without alpha every pixel is opaque (the filler byte): nothing to premultiply.
    if (result.hasAlpha) premultiply(result.pixels.get(), std::size_t(result.width) * 4 * std::size_t(result.height));
    Decoded decoded;
    // The pointer is taken in its own statement: inside the call below, the move could be
    // evaluated before get() and leave it null. Premultiplying has to be finished by now, since
    // wrapped pixels must not change any more.
    const uint8_t* pixels = result.pixels.get();
    decoded.image = CGImage::wrap(result.width, result.height, pixels, result.hasAlpha, std::move(result.pixels));
    return decoded;
}

struct PngWrite {
    std::vector<uint8_t> bytes;
    // Reused for each row, so encoding needs no second copy of the whole picture.
    std::vector<uint8_t> row;
};

void pngWriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<PngWrite*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + count);
}

// Memory needs no flushing, but a function has to be given: for a null one libpng falls back to
// flushing a FILE.
void pngFlush(png_structp) {}

// Writes the image row by row through one row of straight colour.
bool writePng(const CGImage* image, PngWrite* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The output vectors belong to the caller, so a jump to here does not skip their destructors.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // An opaque image is written as RGB, three bytes per pixel and no alpha channel.
    bool alpha = image->hasAlpha();
    png_set_write_fn(png, out, pngWriteToMemory, pngFlush);
    png_set_IHDR(png, info, png_uint_32(image->width()), png_uint_32(image->height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    out->row.resize(std::size_t(image->width()) * (alpha ? 4 : 3));
    for (int y = 0; y < image->height(); ++y) {
        unpremultipliedRow(*image, y, alpha, out->row.data());
        png_write_row(png, out->row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to it, which jpegErrorExit casts to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    // The message is formatted before the jump, because the clean-up after it destroys the libjpeg
    // object. libjpeg's own handler would end the process here.
    cinfo->err->format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Keeps libjpeg's warnings off stderr.
void jpegOutputMessage(j_common_ptr) {}

uint16_t readU16(const uint8_t* p, bool little) {
    // The bytes 01 12 read as 0x0112 in big-endian order and 0x1201 in little-endian. Callers
    // check that the bytes exist.
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}
uint32_t readU32(const uint8_t* p, bool little) {
    // Each byte is widened first, since shifting a promoted int by 24 could run into its sign bit.
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The orientation tag of IFD0 in an APP1 "Exif" block; 1 when there is none or it is unreadable.
int exifOrientation(const uint8_t* data, std::size_t length) {
    // Fourteen bytes are the 6-byte "Exif" mark and the 8-byte TIFF header, so the byte order and
    // the directory offset can be read without further checks.
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) {
        return 1;
    }
    // Offsets inside the block count from the TIFF header, not from the start of the block.
    const uint8_t* tiff = data + 6;
    std::size_t size = length - 6;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 1;
    }
    uint32_t ifd = readU32(tiff + 4, little);
    // The order matters: once the offset is known to lie within the block, the subtraction cannot
    // wrap. Two bytes are needed for the entry count.
    if (ifd > size || size - ifd < 2) {
        return 1;
    }
    uint16_t count = readU16(tiff + ifd, little);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 1 starts at
        // 8 + 2 + 12 = 22.
        std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > size) {
            return 1;
        }
        if (readU16(tiff + entry, little) == 0x0112) {
            // The value follows the tag, type and count (2 + 2 + 4 bytes). A 16-bit value sits in
            // the first half of its 4-byte field in either byte order. Values outside 1 to 8 count
            // as no orientation.
            int value = readU16(tiff + entry + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// What the header of a JPEG tells: enough to make its image without decompressing it.
struct JpegHeader {
    int width = 0, height = 0;
    int orientation = 1;
    // Covers YCCK as well, which libjpeg can turn into CMYK but not into RGB.
    bool cmyk = false;
    std::string error;
};

bool readJpegHeader(const uint8_t* bytes, std::size_t length, JpegHeader* out) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    // The handlers are in place before jpeg_create_decompress, which can itself report an error.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    if (setjmp(error.jump)) {
        out->error = error.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(length));
    // Without this request, made before the header is read, libjpeg throws the APP1 blocks away.
    // 0xFFFF is enough for a block of any length.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    const int components = cinfo.num_components;
    out->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // Grey, three-component and CMYK pictures are accepted; four components of another kind are
    // refused, since decompressJpeg has no conversion for them.
    if (tooLarge(cinfo.image_width, cinfo.image_height)) {
        out->error = "picture too large";
    } else if (components != 1 && components != 3 && !(components == 4 && out->cmyk)) {
        out->error = "unsupported JPEG colour components";
    }
    if (!out->error.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->width = int(cinfo.image_width);
    out->height = int(cinfo.image_height);
    // The saved markers belong to cinfo, so the orientation has to be read before it is destroyed.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            out->orientation = exifOrientation(m->data, m->data_length);
            break;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Decompresses into rows of width * 4 bytes for the size its header gave. Rows a broken stream leaves unwritten are
// mid grey, as libjpeg fills a picture cut short.
void decompressJpeg(const uint8_t* bytes, std::size_t length, const JpegHeader& header, uint8_t* pixels) {
    const std::size_t rowBytes = std::size_t(header.width) * 4;
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    // Inverted CMYK as Adobe writes it: each colour is its ink value times black.
    auto cmykToBgra = [pixels, rowBytes](int rowCount) {
        // Works in place: the four ink bytes take the same room as B, G, R, A. All four are read
        // before any is written. Inks 255, 128, 0 with black 255 give red 255, green 128, blue 0.
        for (std::size_t i = 0; i < rowBytes * std::size_t(rowCount); i += 4) {
            uint8_t* p = pixels + i;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            p[0] = uint8_t(y * k / 255);
            p[1] = uint8_t(m * k / 255);
            p[2] = uint8_t(c * k / 255);
            p[3] = 255;
        }
    };
    // Both flags change after setjmp and are read after a jump; without volatile their values
    // would be undefined there.
    volatile int rows = 0;
    volatile bool converted = false;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        // Rows read before the error are kept. CMYK ones still need converting, unless the error
        // came after the conversion, as a second pass would spoil the colours.
        if (header.cmyk && !converted) {
            cmykToBgra(rows);
        }
        // Fills the rest, since the buffer may hold anything and every byte has to be written.
        // With 100 by 60 pixels and 40 rows read, that is bytes 16000 to 23999.
        for (std::size_t i = std::size_t(rows) * rowBytes; i < rowBytes * std::size_t(header.height); i += 4) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = 0x80;
            pixels[i + 3] = 0xFF;
        }
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    // Has to be chosen between reading the header and starting. libjpeg writes 255 as the fourth
    // byte of BGRA itself; CMYK is converted by hand afterwards.
    cinfo.out_color_space = header.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    // The buffer was sized from the earlier header, so another size would write outside it.
    // Jumping reuses the error branch, and with no rows read the picture comes out all grey.
    if (int(cinfo.output_width) != header.width || int(cinfo.output_height) != header.height) {
        std::longjmp(error.jump, 1);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + std::size_t(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
        // Updated after each row so that the error branch knows where the finished part ends.
        rows = int(cinfo.output_scanline);
    }
    if (header.cmyk) {
        cmykToBgra(header.height);
        converted = true;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The header is read now; the picture is decompressed when its pixels are first read (drawn, encoded, copied), from
// a copy of the bytes that is let go then.
std::optional<Decoded> decodeJpeg(const uint8_t* bytes, std::size_t length, std::string* error) {
    // Only a bad header fails here. Damage further on shows later as grey rows, not as an error.
    JpegHeader header;
    if (!readJpegHeader(bytes, length, &header)) {
        if (error) {
            *error = header.error.empty() ? "unreadable JPEG" : header.error;
        }
        return std::nullopt;
    }
    // The caller's bytes may be gone by the time the pixels are read, hence the copy. It is shared
    // so that copying the std::function does not copy the data again.
    auto compressed = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
    Decoded decoded;
    decoded.image = CGImage::deferred(header.width, header.height, false, [compressed, header](uint8_t* pixels) {
        decompressJpeg(compressed->data(), compressed->size(), header, pixels);
    });
    // The image keeps the size and direction it is stored in; the orientation is only reported,
    // for the caller to apply.
    decoded.exifOrientation = header.orientation;
    return decoded;
}

bool writeJpeg(const CGImage* image, int quality, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output with malloc and stores its address and length in the caller's
    // variables; the caller frees it, also after a failure.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(image->width());
    cinfo.image_height = JDIMENSION(image->height());
    cinfo.input_components = 4;
    // The fourth byte is ignored, so a translucent picture is written with its premultiplied
    // colours, which is how it looks over black.
    cinfo.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space, so that is set first; quality and sampling
    // come after, or the defaults would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The defaults sample brightness twice as densely in each direction, so below 90 colour is
    // stored at half the width and height.
    if (quality >= 90) {
        // Full-resolution colour at high qualities, as photo tools write them.
        for (int i = 0; i < cinfo.num_components; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads from it.
        JSAMPROW row = const_cast<uint8_t*>(image->pixels()) + std::size_t(cinfo.next_scanline) * image->bytesPerRow();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- GIF (first frame) ----

struct GifInput {
    const uint8_t* bytes;
    std::size_t length;
    std::size_t offset;
};

int gifReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    // Unlike the PNG reader, this hands over what is left and returns the shorter count, which
    // giflib treats as a read error. A negative count reads nothing.
    std::size_t n = std::min(std::size_t(count < 0 ? 0 : count), in->length - in->offset);
    std::memcpy(out, in->bytes + in->offset, n);
    in->offset += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        // Closing needs a place for its error code, which is ignored. Owning the file through this
        // closer covers each of the many early returns below.
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first picture of the file on a canvas of the logical screen's size; what the picture leaves uncovered, and
// its transparent colour, stay transparent.
std::optional<Decoded> decodeGif(const uint8_t* bytes, std::size_t length, std::string* error) {
    auto fail = [error](const char* reason) -> std::optional<Decoded> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    // Declared before gif, so it is still alive when the file is closed on the way out.
    GifInput in{bytes, length, 0};
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, gifReadFromMemory, &openError));
    if (!gif) {
        return fail("unreadable GIF");
    }
    const int width = gif->SWidth, height = gif->SHeight;
    // Negative sizes become 0 before the cast, which would otherwise make them huge.
    if (tooLarge(uint64_t(width < 0 ? 0 : width), uint64_t(height < 0 ? 0 : height))) {
        return fail(width > 0 && height > 0 ? "picture too large" : "GIF without a size");
    }
    // No colour index is negative, so -1 matches no pixel.
    int transparentIndex = -1;
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) {
            return fail("truncated GIF");
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return fail("GIF without a picture");
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) != GIF_OK) {
                return fail("truncated GIF");
            }
            // The first byte is the block's length. Bit 0 of the flags in byte 1 says whether the
            // index in byte 4 is transparent; a later block before the picture replaces an earlier
            // one.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
                transparentIndex = (extension[1] & 1) ? extension[4] : -1;
            }
            // The remaining sub-blocks have to be read through, or the next record would be looked
            // for in the middle of this extension.
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) != GIF_OK) {
                    return fail("truncated GIF");
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif.get()) != GIF_OK) {
            return fail("bad GIF picture header");
        }
        const GifImageDesc& frame = gif->Image;
        // A picture's own colours take precedence over the file's shared ones.
        const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colors || colors->ColorCount <= 0) {
            return fail("GIF without colours");
        }
        // Checked apart from the canvas: a frame may be larger than the screen, and the line
        // buffer and the reading loops follow the frame's size.
        if (frame.Width <= 0 || frame.Height <= 0 || tooLarge(uint64_t(frame.Width), uint64_t(frame.Height))) {
            return fail("bad GIF picture size");
        }
        // Zeroed: what the frame leaves uncovered is transparent.
        const std::size_t size = std::size_t(width) * 4 * std::size_t(height);
        std::shared_ptr<uint8_t> pixels = takePixels(size);
        std::memset(pixels.get(), 0, size);
        std::vector<GifPixelType> line(std::size_t(frame.Width));
        // Becomes the image's hasAlpha: true from the start if the frame leaves an edge of the
        // canvas bare, or later once putRow skips a pixel. A 90-wide frame at 10 on a 100-wide
        // canvas leaves the left edge open.
        bool transparent =
            frame.Left > 0 || frame.Top > 0 || frame.Left + frame.Width < width || frame.Top + frame.Height < height;
        auto putRow = [&](int row) {
            int y = frame.Top + row;
            // Rows and columns outside the canvas are dropped, which clips the frame to it.
            if (y < 0 || y >= height) {
                return;
            }
            for (int i = 0; i < frame.Width; ++i) {
                int x = frame.Left + i;
                int index = line[std::size_t(i)];
                if (x < 0 || x >= width) {
                    continue;
                }
                // An index past the end of the colour table is treated as transparent instead of
                // being looked up.
                if (index == transparentIndex || index >= colors->ColorCount) {
                    transparent = true;
                    continue;
                }
                const GifColorType& c = colors->Colors[index];
                uint8_t* p = pixels.get() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                // Alpha is either 0 or 255 here, so these colours are already premultiplied.
                p[0] = c.Blue;
                p[1] = c.Green;
                p[2] = c.Red;
                p[3] = 255;
            }
        };
        // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        if (frame.Interlace) {
            static const int kStart[4] = {0, 4, 2, 1};
            static const int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) {
                    // Lines off the canvas are read as well, because the compressed data can only
                    // be read in sequence.
                    if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) {
                        return fail("truncated GIF picture");
                    }
                    putRow(row);
                }
            }
        } else {
            for (int row = 0; row < frame.Height; ++row) {
                // A picture cut short fails as a whole, where a JPEG would keep the rows it has.
                if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) {
                    return fail("truncated GIF picture");
                }
                putRow(row);
            }
        }
        Decoded decoded;
        // Taken before the move below empties the shared pointer.
        const uint8_t* bytes = pixels.get();
        decoded.image = CGImage::wrap(width, height, bytes, transparent, std::move(pixels));
        // The first picture ends the loop; later frames are not read.
        return decoded;
    }
}

} // namespace

std::optional<Decoded> decode(const uint8_t* bytes, std::size_t length, std::string* error) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each length test comes before the bytes are compared, and null data matches no format and
    // falls through to the error.
    if (bytes && length >= 8 && std::memcmp(bytes, kPng, 8) == 0) {
        return decodePng(bytes, length, error);
    }
    if (bytes && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return decodeJpeg(bytes, length, error);
    }
    if (bytes && length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
        return decodeGif(bytes, length, error);
    }
    if (error) {
        *error = length == 0 ? "empty data" : "not a PNG, JPEG or GIF picture";
    }
    return std::nullopt;
}

std::vector<uint8_t> encodePNG(const CGImage& image) {
    PngWrite out;
    // A guess of a quarter byte per pixel, 200,000 bytes for 1000 by 800, to save regrowing; the
    // vector still grows past it.
    out.bytes.reserve(std::size_t(image.width()) * std::size_t(image.height()) / 4);
    if (!writePng(&image, &out)) {
        // An empty vector is the sign of failure, as it is in encodeJPEG.
        return {};
    }
    // A member of a local is not moved on return by itself; without std::move the bytes would be
    // copied.
    return std::move(out.bytes);
}

std::vector<uint8_t> encodeJPEG(const CGImage& image, double quality) {
    // Maps 0 to 1 onto whole percents, rounded: 0.85 gives 85. The call below raises 0 to 1, the
    // lowest quality libjpeg uses.
    int q = int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (writeJpeg(&image, std::max(q, 1), &buffer, &size) && buffer) {
        out.assign(buffer, buffer + size);
    }
    // Runs after success and failure alike; freeing a null pointer does nothing.
    std::free(buffer);
    return out;
}

} // namespace pf::ImageCodec
