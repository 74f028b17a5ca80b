// Draws the program icon, a chip with a small device tree on it, at 16, 20, 24,
// 32, 40, 48, 64 and 256 pixels (32 bits per pixel with alpha: every size the
// shell asks for at 100 % to 200 %, and the large views) and writes them as
// one .ico file. The sizes up to 64 are bitmaps, which every Windows reads;
// the 256-pixel image is a PNG file, as Windows Vista and later take it: a
// few kilobytes where its bitmap took a quarter of a megabyte.
// Runs on the build host:  icon_gen OUTPUT.ico
//                          icon_gen --rgba SIZE OUTPUT  (the drawing as bare
//                          RGBA rows, top first, to check the icon against)
// Shapes are given on a 48-unit canvas and sampled 6 x 6 times per pixel.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

struct Color {
    float r, g, b, a;
};

Color Rgb(unsigned value, float alpha = 1.0f)
{
    return {((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f, alpha};
}

Color Mix(Color a, Color b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints src over dst.
Color Over(Color dst, Color src)
{
    float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto channel = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), a};
}

bool InRoundRect(float x, float y, float left, float top, float right, float bottom, float radius)
{
    if (x < left || x > right || y < top || y > bottom) return false;
    float cx = x < left + radius ? left + radius : (x > right - radius ? right - radius : x);
    float cy = y < top + radius ? top + radius : (y > bottom - radius ? bottom - radius : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool InCircle(float x, float y, float cx, float cy, float radius)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The colour of one sample at (x, y) on the 48-unit canvas; stroke is the
// width of the tree's lines, wider at small sizes so that they stay visible.
Color Sample(float x, float y, float stroke)
{
    Color out{0, 0, 0, 0};
    const Color pin = Rgb(0xE2B04A);
    const Color pinEdge = Rgb(0x9A7020);
    // Three pins on each side.
    for (int i = 0; i < 3; ++i) {
        float c = 15.5f + i * 8.5f;
        float half = 2.4f;
        auto pinAt = [&](float l, float t, float r, float b, bool vertical) {
            if (!InRoundRect(x, y, l, t, r, b, 0.8f)) return;
            float edge = vertical ? std::fabs(x - c) / half : std::fabs(y - c) / half;
            out = Over(out, Mix(pin, pinEdge, edge > 0.6f ? (edge - 0.6f) / 0.4f : 0));
        };
        pinAt(c - half, 2.5f, c + half, 10, true);
        pinAt(c - half, 38, c + half, 45.5f, true);
        pinAt(2.5f, c - half, 10, c + half, false);
        pinAt(38, c - half, 45.5f, c + half, false);
    }
    // The package: a rounded body with a border and a gradient from the top left.
    if (InRoundRect(x, y, 7, 7, 41, 41, 4.5f)) out = Over(out, Rgb(0x14275A));
    if (InRoundRect(x, y, 8.3f, 8.3f, 39.7f, 39.7f, 3.4f)) {
        float t = ((x - 8) + (y - 8)) / 64.0f;
        out = Over(out, Mix(Rgb(0x4F86E8), Rgb(0x1F3F94), t));
    }
    // The tree: a root node, a trunk and two branches with child nodes.
    const Color line = Rgb(0xF4F8FF);
    const float rootX = 16.5f, rootY = 16.5f;
    const float branch1 = 25.0f, branch2 = 32.5f, childX = 31.0f;
    const float half = stroke / 2;
    bool onTree = (std::fabs(x - rootX) <= half && y >= rootY && y <= branch2) ||
                  (std::fabs(y - branch1) <= half && x >= rootX && x <= childX) ||
                  (std::fabs(y - branch2) <= half && x >= rootX && x <= childX);
    if (onTree) out = Over(out, line);
    const float nodeRadius = 3.1f + half * 0.25f;
    if (InCircle(x, y, rootX, rootY, nodeRadius + 0.3f)) out = Over(out, line);
    if (InCircle(x, y, childX, branch1, nodeRadius)) out = Over(out, Rgb(0x7EE2A0));
    if (InCircle(x, y, childX, branch2, nodeRadius)) out = Over(out, Rgb(0xFF8A7A));
    return out;
}

std::vector<uint32_t> Render(int size)
{
    const int n = 6;
    const float unit = 48.0f / size;
    const float stroke = size <= 16 ? 4.2f : size <= 24 ? 3.6f : size <= 32 ? 3.0f : 2.4f;
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    Color c = Sample((px + (sx + 0.5f) / n) * unit, (py + (sy + 0.5f) / n) * unit, stroke);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            uint32_t pixel = 0;
            if (a > 0) {
                auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::fmin(1.0f, v) * 255)); };
                pixel = byte(a / (n * n)) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a);
            }
            pixels[static_cast<size_t>(py) * size + px] = pixel;
        }
    return pixels;
}

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask.
std::vector<uint8_t> IconImage(int size)
{
    std::vector<uint32_t> pixels = Render(size);
    const int maskStride = ((size + 31) / 32) * 4;
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) Put32(out, pixels[static_cast<size_t>(y) * size + x]);
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
        for (int x = 0; x < size; ++x)
            if ((pixels[static_cast<size_t>(y) * size + x] >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The drawing as RGBA bytes, rows from the top, alpha not premultiplied.
std::vector<uint8_t> RgbaRows(int size)
{
    std::vector<uint8_t> out;
    for (uint32_t pixel : Render(size)) {
        out.push_back(static_cast<uint8_t>(pixel >> 16));
        out.push_back(static_cast<uint8_t>(pixel >> 8));
        out.push_back(static_cast<uint8_t>(pixel));
        out.push_back(static_cast<uint8_t>(pixel >> 24));
    }
    return out;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBig32(out, static_cast<uint32_t>(crc));
}

uint8_t Paeth(int left, int up, int upLeft)
{
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
}

// One icon image as a PNG file, 8-bit RGBA. Each row takes the filter whose
// bytes sum smallest as signed values, the usual guess at what deflates best.
// Returns an empty vector when zlib fails.
std::vector<uint8_t> PngImage(int size)
{
    const std::vector<uint8_t> rgba = RgbaRows(size);
    const size_t stride = static_cast<size_t>(size) * 4;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> zeros(stride, 0);
    for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
        const uint8_t* row = &rgba[y * stride];
        const uint8_t* up = y > 0 ? row - stride : zeros.data();
        std::vector<uint8_t> best;
        long bestCost = -1;
        for (uint8_t filter = 0; filter <= 4; ++filter) {
            std::vector<uint8_t> line{filter};
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                int left = i >= 4 ? row[i - 4] : 0, upLeft = i >= 4 ? up[i - 4] : 0;
                int predicted = filter == 1 ? left : filter == 2 ? up[i] : filter == 3 ? (left + up[i]) / 2
                              : filter == 4 ? Paeth(left, up[i], upLeft) : 0;
                uint8_t value = static_cast<uint8_t>(row[i] - predicted);
                line.push_back(value);
                cost += value < 128 ? value : 256 - value;
            }
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best.swap(line);
            }
        }
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(size));
    PutBig32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* out = fopen(path, "wb");
    bool written = out != nullptr && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr && fclose(out) != 0) written = false;
    if (!written) fprintf(stderr, "icon_gen: cannot write %s\n", path);
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--rgba") == 0) {
        int size = atoi(argv[2]);
        if (size < 1 || size > 256) {
            fprintf(stderr, "icon_gen: the size must be 1 to 256 pixels, not %s\n", argv[2]);
            return 2;
        }
        return WriteFile(argv[3], RgbaRows(size)) ? 0 : 1;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: icon_gen OUTPUT.ico\n       icon_gen --rgba SIZE OUTPUT\n");
        return 2;
    }
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const size_t count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) {
        images.push_back(size == 256 ? PngImage(size) : IconImage(size));
        if (images.back().empty()) {
            fprintf(stderr, "icon_gen: zlib could not compress the %d-pixel image\n", size);
            return 1;
        }
    }

    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(count));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
    for (size_t i = 0; i < count; ++i) {
        // The directory's byte holds 0 for 256 pixels.
        file.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
        file.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    return WriteFile(argv[1], file) ? 0 : 1;
}
