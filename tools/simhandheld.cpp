// Simulated handheld: takes the loader's command line "-u screenshot <file>",
// prints progress like a loader and writes the screen as a Windows bitmap; "-u enum"
// lists the plugged-in devices, "PIN, description" a line, as bidentify does.
// KXSIM_* environment variables (see the README) make it play a device's faults.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct Rgb
{
    std::uint8_t r, g, b;
};

std::string env(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// 5 x 7 glyphs for the clock and the title, one byte a row, low 5 bits.
const std::uint8_t *glyph(char c)
{
    static const std::uint8_t digits[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},  {31, 16, 30, 1, 1, 17, 14},
        {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},    {14, 17, 17, 14, 17, 17, 14},
        {14, 17, 17, 15, 1, 2, 12}};
    static const std::uint8_t colon[7] = {0, 12, 12, 0, 12, 12, 0};
    static const std::uint8_t dot[7] = {0, 0, 0, 0, 0, 12, 12};
    static const std::uint8_t letters[][7] = {
        {17, 18, 20, 24, 20, 18, 17}, // K
        {31, 16, 16, 30, 16, 16, 31}, // E
        {15, 16, 16, 14, 1, 1, 30},   // S
        {31, 4, 4, 4, 4, 4, 4},       // T
        {30, 17, 17, 30, 20, 18, 17}, // R
        {14, 4, 4, 4, 4, 4, 14},      // I
        {17, 17, 10, 4, 10, 17, 17},  // X
    };
    static const std::uint8_t blank[7] = {};
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    switch (c) {
    case ':': return colon;
    case '.': return dot;
    case 'K': return letters[0];
    case 'E': return letters[1];
    case 'S': return letters[2];
    case 'T': return letters[3];
    case 'R': return letters[4];
    case 'I': return letters[5];
    case 'X': return letters[6];
    default: return blank;
    }
}

struct Screen
{
    int width, height;
    std::vector<Rgb> px;

    Rgb &at(int x, int y) { return px[std::size_t(y) * width + x]; }

    void fill(int x0, int y0, int w, int h, Rgb c)
    {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x)
                at(x, y) = c;
    }

    void text(int x, int y, const std::string &s, int scale, Rgb c)
    {
        for (char ch : s) {
            const std::uint8_t *g = glyph(ch);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (16 >> col))
                        fill(x + col * scale, y + row * scale, scale, scale, c);
            x += 6 * scale;
        }
    }
};

// This run's KXSIM_MODE: the first line of $KXSIM_MODE_FILE when there is one, as a device
// plugged in and out between runs; a screenshot run takes its line out of the file.
std::string runMode(bool take)
{
    const std::string file = env("KXSIM_MODE_FILE", "");
    std::FILE *f = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
    if (!f)
        return env("KXSIM_MODE", "ok");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    const std::size_t end = text.find('\n');
    const std::string line = text.substr(0, end);
    if (take) {
        if (std::FILE *out = std::fopen(file.c_str(), "wb")) {
            const std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
            std::fwrite(rest.data(), 1, rest.size(), out);
            std::fclose(out);
        }
    }
    return line.empty() ? env("KXSIM_MODE", "ok") : line;
}

// A handheld's home screen: a title bar, a gradient, a row of icons and the time
// ($KXSIM_CLOCK instead: a screen that stays the same).
Screen paint(int width, int height)
{
    Screen s{width, height, std::vector<Rgb>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.at(x, y) = Rgb{std::uint8_t(20 + 60 * y / height), std::uint8_t(40 + 80 * y / height),
                             std::uint8_t(120 + 120 * y / height)};
    const int bar = std::max(1, height / 12);
    s.fill(0, 0, width, bar, Rgb{30, 30, 30});
    s.text(4, std::max(0, bar / 2 - 7), "KESTRIX", std::max(1, bar / 10), Rgb{240, 240, 240});

    const Rgb icons[] = {{220, 60, 50}, {250, 190, 40}, {70, 180, 80}, {240, 240, 240}, {150, 80, 200}};
    const int side = std::max(1, width / 10);
    for (int i = 0; i < 5; ++i)
        s.fill(side / 2 + i * (side + side / 2), height - side - side / 2, side, side, icons[i]);

    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char clock[32];
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    if (const char *still = std::getenv("KXSIM_CLOCK"))
        std::snprintf(clock, sizeof clock, "%.12s", still);
    const int scale = std::max(1, width / 80);
    s.text(width / 2 - int(std::strlen(clock)) * 3 * scale, height / 3, clock, scale, Rgb{255, 255, 255});
    return s;
}

// The handheld's panel is 16 bits a pixel; its colours are what RGB565 can hold.
Rgb rgb565(Rgb c)
{
    auto q = [](std::uint8_t v, int bits) {
        const int max = (1 << bits) - 1;
        const int level = (v * max + 127) / 255;
        return std::uint8_t((level * 255 + max / 2) / max);
    };
    return Rgb{q(c.r, 5), q(c.g, 6), q(c.b, 5)};
}

std::vector<Rgb> palette(int bpp)
{
    std::vector<Rgb> p;
    if (bpp == 1) {
        p = {{0, 0, 0}, {255, 255, 255}};
    } else if (bpp == 4) {
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t hi = (i & 8) ? 255 : 128;
            p.push_back(Rgb{std::uint8_t((i & 4) ? hi : 0), std::uint8_t((i & 2) ? hi : 0),
                            std::uint8_t((i & 1) ? hi : 0)});
        }
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(Rgb{std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
        while (p.size() < 256) {
            const auto v = std::uint8_t((p.size() - 216) * 6);
            p.push_back(Rgb{v, v, v});
        }
    }
    return p;
}

std::uint8_t nearest(const std::vector<Rgb> &pal, Rgb c)
{
    int best = 0;
    long bestDist = -1;
    for (std::size_t i = 0; i < pal.size(); ++i) {
        const long dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = int(i);
        }
    }
    return std::uint8_t(best);
}

struct Bytes
{
    std::vector<std::uint8_t> v;
    void u8(unsigned x) { v.push_back(std::uint8_t(x)); }
    void u16(unsigned x) { u8(x & 0xFF); u8(x >> 8 & 0xFF); }
    void u32(std::uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); }
};

std::vector<std::uint8_t> rleRow(const std::vector<std::uint8_t> &idx, bool four)
{
    std::vector<std::uint8_t> out;
    std::size_t x = 0;
    while (x < idx.size()) {
        std::size_t n = 1;
        while (x + n < idx.size() && idx[x + n] == idx[x] && n < 255)
            ++n;
        out.push_back(std::uint8_t(n));
        out.push_back(four ? std::uint8_t(idx[x] << 4 | idx[x]) : idx[x]);
        x += n;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// `alpha` is the fourth byte of each 32-bit pixel: loaders differ in what they put there.
// `damage` spoils the pixel data as a broken transfer or loader could: "run-past-edge"
// (RLE: the first row one pixel wider than the picture), "delta-past-end" (RLE: a delta
// from the last row to two rows beyond it), "palette-index" (1, 4 and 8 bits: the header
// says the palette holds fewer entries than the pixels use).
std::vector<std::uint8_t> encodeBmp(const Screen &s, int bpp, bool topDown, const std::string &compression,
                                    const std::string &header, int ppm, std::uint8_t alpha,
                                    const std::string &damage)
{
    const bool rle = compression == "rle" && (bpp == 4 || bpp == 8);
    const bool fields = compression == "bitfields" && (bpp == 16 || bpp == 32);
    const bool core = header == "core" && !fields && !rle;
    const bool v5 = header == "v5";
    const std::uint32_t infoSize = core ? 12 : v5 ? 124 : 40;
    const std::vector<Rgb> pal = bpp <= 8 ? palette(bpp) : std::vector<Rgb>{};
    const std::uint32_t masks[3] = {bpp == 16 ? 0xF800u : 0xFF0000u, bpp == 16 ? 0x07E0u : 0xFF00u,
                                    bpp == 16 ? 0x001Fu : 0xFFu};

    std::vector<std::uint8_t> data;
    const std::size_t stride = std::size_t((s.width * bpp + 31) / 32) * 4;
    for (int row = 0; row < s.height; ++row) {
        const int y = (topDown && !rle) ? row : s.height - 1 - row;
        std::vector<std::uint8_t> idx;
        std::vector<std::uint8_t> line(stride, 0);
        for (int x = 0; x < s.width; ++x) {
            const Rgb c = s.px[std::size_t(y) * s.width + x];
            switch (bpp) {
            case 1: {
                const std::uint8_t i = nearest(pal, c);
                line[x / 8] |= std::uint8_t(i << (7 - x % 8));
                break;
            }
            case 4: {
                const std::uint8_t i = nearest(pal, c);
                idx.push_back(i);
                line[x / 2] |= std::uint8_t(x % 2 ? i : i << 4);
                break;
            }
            case 8: {
                const std::uint8_t i = nearest(pal, c);
                idx.push_back(i);
                line[x] = i;
                break;
            }
            case 16: {
                const unsigned v = fields ? ((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3)
                                          : ((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
                line[2 * x] = std::uint8_t(v);
                line[2 * x + 1] = std::uint8_t(v >> 8);
                break;
            }
            case 24:
                line[3 * x] = c.b;
                line[3 * x + 1] = c.g;
                line[3 * x + 2] = c.r;
                break;
            default:
                line[4 * x] = c.b;
                line[4 * x + 1] = c.g;
                line[4 * x + 2] = c.r;
                line[4 * x + 3] = alpha;
                break;
            }
        }
        if (rle) {
            std::vector<std::uint8_t> packed = rleRow(idx, bpp == 4);
            if (damage == "run-past-edge" && row == 0)
                packed.insert(packed.end() - 2, {1, 0});
            if (damage == "delta-past-end" && row == s.height - 1)
                packed.insert(packed.begin(), {0, 2, 0, 2});
            data.insert(data.end(), packed.begin(), packed.end());
        } else {
            data.insert(data.end(), line.begin(), line.end());
        }
    }
    if (rle) {
        data.push_back(0);
        data.push_back(1);
    }

    const std::uint32_t extra = (fields && infoSize == 40) ? 12 : 0;
    const std::uint32_t palBytes = std::uint32_t(pal.size()) * (core ? 3 : 4);
    const std::uint32_t offset = 14 + infoSize + extra + palBytes;
    Bytes b;
    b.u8('B');
    b.u8('M');
    b.u32(offset + std::uint32_t(data.size()));
    b.u32(0);
    b.u32(offset);
    b.u32(infoSize);
    if (core) {
        b.u16(unsigned(s.width));
        b.u16(unsigned(s.height));
        b.u16(1);
        b.u16(unsigned(bpp));
    } else {
        b.u32(std::uint32_t(s.width));
        b.u32(std::uint32_t(topDown && !rle ? -s.height : s.height));
        b.u16(1);
        b.u16(unsigned(bpp));
        b.u32(rle ? (bpp == 8 ? 1 : 2) : fields ? 3 : 0);
        b.u32(std::uint32_t(data.size()));
        b.u32(std::uint32_t(ppm));
        b.u32(std::uint32_t(ppm));
        b.u32(damage == "palette-index" ? (bpp == 1 ? 1 : 2) : std::uint32_t(pal.size()));
        b.u32(0);
        if (v5) {
            for (std::uint32_t m : masks)
                b.u32(fields ? m : 0);
            b.u32(0);          // alpha mask
            b.u32(0x73524742); // 'sRGB'
            for (int i = 0; i < 12; ++i)
                b.u32(0);      // end points, gamma
            b.u32(4);          // intent
            b.u32(0);
            b.u32(0);
            b.u32(0);
        } else if (fields) {
            for (std::uint32_t m : masks)
                b.u32(m);
        }
    }
    for (const Rgb &c : pal) {
        b.u8(c.b);
        b.u8(c.g);
        b.u8(c.r);
        if (!core)
            b.u8(0);
    }
    b.v.insert(b.v.end(), data.begin(), data.end());
    return b.v;
}

bool writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

[[noreturn]] void hangForever(bool withHelper = true)
{
    if (!withHelper)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
#ifndef _WIN32
    // A helper of its own hangs too, as a loader's device daemon would.
    const pid_t helper = fork();
    if (helper == 0)
        for (;;)
            pause();
    std::printf("helper pid %d\n", int(helper));
#else
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring command = L"\"" + std::wstring(self, n) + L"\" --helper";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION helper{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &helper))
        std::printf("helper pid %lu\n", helper.dwProcessId);
#endif
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// A device locked with $KXSIM_PASSWORD counts its password tries in $KXSIM_STATE, as a
// handheld does: each wrong or empty password spends one, the right one restores ten,
// and below three the loader refuses to try. KXSIM_LOCK_STYLE says which loader it plays:
// "console" (JavaLoader: asks on its console and waits), "bjavaloader" (Kestrix's Barry:
// given none, it sends none and says how many tries are left) or "bjavaloader-0.19"
// (Barry as released: offers an empty password when given none). Returns the exit status
// of a run that ends here, else -1.
int unlock(const std::string &password, bool given, const std::string &state)
{
    const char *secret = std::getenv("KXSIM_PASSWORD");
    if (!secret || !*secret)
        return -1;
    int tries = envInt("KXSIM_TRIES", 10);
    if (std::FILE *f = state.empty() ? nullptr : std::fopen(state.c_str(), "r")) {
        if (std::fscanf(f, "%d", &tries) != 1)
            tries = 0;
        std::fclose(f);
    }
    auto keep = [&](int left) {
        if (std::FILE *f = state.empty() ? nullptr : std::fopen(state.c_str(), "w")) {
            std::fprintf(f, "%d\n", left);
            std::fclose(f);
        }
    };
    const std::string style = env("KXSIM_LOCK_STYLE", "console");
    const bool barry = style == "bjavaloader" || style == "bjavaloader-0.19";
    const bool patched = style == "bjavaloader";
    auto caught = [patched](const char *text, int left) {
        std::fputs("\n", stdout);
        std::fprintf(stderr, "Barry::Error caught: %s\n", text);
        if (patched)
            std::fprintf(stderr, "Password tries left: %d\n", left);
        return 1;
    };
    if (!given && patched)
        return caught("No password specified.", tries);
    if (tries < 3) {
        if (barry)
            return caught("Fewer than 3 password tries remaining in device. Refusing to proceed, to avoid "
                          "device zapping itself.  Use a Windows client, or re-cradle the device.", tries);
        std::fputs("Error: Fewer than 3 password tries remaining in device. Refusing to proceed.\n", stderr);
        return 1;
    }
    if (!given && !barry) {
        if (const char *prompt = std::getenv("KXSIM_PROMPT"))
            std::fputs(prompt, stdout);
        else
            std::printf("Device is password protected. Enter password (%d tries left): ", tries);
        hangForever(false);
    }
    if (password != secret) {
        keep(tries - 1);
        if (barry)
            return caught("Password rejected by device.", tries - 1);
        std::fprintf(stderr, "Error: Password rejected by device (%d tries left)\n", tries - 1);
        return 1;
    }
    keep(10);
    std::fputs("Password accepted.\n", stdout);
    return -1;
}

// A PIN as bidentify prints it: lowercase hexadecimal without leading zeros.
std::string normalPin(std::string pin)
{
    for (char &c : pin)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t start = pin.find_first_not_of('0');
    return start == std::string::npos ? std::string() : pin.substr(start);
}

// The plugged-in devices' PINs, from $KXSIM_PINS (comma-separated); one device by default.
// A mode line "pins=<list>" plugs in those for its run instead: a device swapped in.
std::vector<std::string> devicePins(const std::string &mode)
{
    std::vector<std::string> pins;
    const std::string list = mode.rfind("pins=", 0) == 0 ? mode.substr(5) : env("KXSIM_PINS", "2a5c3f10");
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string pin = normalPin(list.substr(start, end - start));
        if (!pin.empty())
            pins.push_back(pin);
        start = end + 1;
    }
    return pins;
}

bool listed(const std::string &list, const std::string &pin)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (normalPin(list.substr(start, end - start)) == pin)
            return true;
        start = end + 1;
    }
    return false;
}

// One line of standard input, without its line break; false at end of input.
bool readLine(std::string &line)
{
    line.clear();
    bool any = false;
    for (int c; (c = std::getchar()) != EOF && c != '\n';) {
        line.push_back(char(c));
        any = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any || !std::feof(stdin);
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef _WIN32
    // The same bytes as on Unix: no carriage returns added to the output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc == 2 && std::strcmp(argv[1], "--helper") == 0)
        hangForever(false);
    const std::string mode = runMode(std::any_of(argv + 1, argv + argc, [](const char *a) { return std::strcmp(a, "screenshot") == 0; }));
    const bool quiet = mode == "silent";
    auto say = [&](const char *text) {
        if (!quiet)
            std::fputs(text, stdout);
    };

    // JavaLoader's command line: options such as -w<password> and -p<pin> before "-u"; "-s"
    // in place of -w: the password is one line on standard input, as Kestrix gives it on Linux.
    std::string password;
    bool passwordGiven = false;
    bool passwordRead = false; // from standard input
    std::string pin;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "-u", 3) != 0; ++arg) {
        if (std::strncmp(argv[arg], "-w", 2) == 0) {
            password = argv[arg] + 2;
            passwordGiven = true;
        } else if (std::strcmp(argv[arg], "-s") == 0) {
            passwordGiven = readLine(password);
            passwordRead = passwordGiven;
        } else if (std::strncmp(argv[arg], "-p", 2) == 0) {
            pin = normalPin(argv[arg] + 2);
        } else {
            break;
        }
    }
    const std::vector<std::string> pins = mode == "nodevice" ? std::vector<std::string>{} : devicePins(mode);
    // The device list, as bidentify prints it: no password, no try spent.
    if (argc - arg == 2 && std::strcmp(argv[arg], "-u") == 0 && std::strcmp(argv[arg + 1], "enum") == 0
        && !passwordGiven) {
        for (const std::string &p : pins)
            std::printf("%s, Kestrix simulated handheld\n", p.c_str());
        return 0;
    }
    if (argc - arg != 3 || std::strcmp(argv[arg], "-u") != 0 || std::strcmp(argv[arg + 1], "screenshot") != 0) {
        std::fprintf(stderr, "usage: %s [-w<password> | -s] [-p<pin>] -u screenshot <file.bmp> | -u enum\n", argv[0]);
        return 2;
    }
    const std::string path = argv[arg + 2];

    say("Kestrix simulated handheld 1.0\n");
    if (const std::string echo = env("KXSIM_ECHO", "0"); echo == "1" || echo == "2") {
        // As a verbose loader does: its own command line, password and all.
        std::string line = "Command line:";
        for (int i = 1; i < argc; ++i)
            line.append(" ").append(argv[i]);
        std::puts(line.c_str());
        if (echo == "2" && passwordRead)
            std::printf("Password from standard input: %s\n", password.c_str());
    }
    say("Connecting to device over USB...\n");

    if (mode == "nobitmap") // a loader that ends well and writes nothing
        return 0;
    // As bjavaloader: a device is taken by itself only when it is the one plugged in.
    const auto device = pin.empty() ? (pins.size() == 1 ? pins.begin() : pins.end())
                                    : std::find(pins.begin(), pins.end(), pin);
    if (device == pins.end()) {
        std::fputs("No device selected, or PIN not found\n", stderr);
        return 1;
    }
    // With several devices, each has its own lock and tries, as on real handhelds.
    const bool several = pins.size() > 1;
    std::string state = env("KXSIM_STATE", "");
    if (several && !state.empty())
        state += "-" + *device;
    const bool locked = !std::getenv("KXSIM_LOCKED") || listed(env("KXSIM_LOCKED", ""), *device);
    // As Kestrix's bjavaloader: the device it went on with. JavaLoader names none.
    if (!quiet && env("KXSIM_NAME_PIN", "1") != "0")
        std::printf("Device PIN: %s\n", device->c_str());
    if (mode == "stdin") {
        std::fputs("Device password: ", stdout);
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            std::fputs("\nError: no password given\n", stderr);
            return 1;
        }
    }
    if (const int status = locked ? unlock(password, passwordGiven, state) : -1; status >= 0)
        return status;
    if (mode == "hang") {
        say("Waiting for device...\n");
        hangForever();
    }
    if (mode == "wait") {
        // As ok, once the file $KXSIM_GO_FILE is there: a test lets the device go on.
        const std::string go = env("KXSIM_GO_FILE", "");
        while (!go.empty()) {
            if (std::FILE *f = std::fopen(go.c_str(), "rb")) {
                std::fclose(f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (mode == "flood") {
        const long total = envInt("KXSIM_FLOOD_BYTES", 4 * 1024 * 1024);
        // Written as a C program's buffered output reaches a pipe: in blocks, not line by line.
        const bool chinese = env("KXSIM_FLOOD_TEXT", "english") == "chinese";
        std::FILE *const stream = env("KXSIM_FLOOD_STREAM", "stdout") == "stderr" ? stderr : stdout;
        std::string block;
        block.reserve(8192);
        long written = 0;
        for (long i = 0; written < total; ++i) {
            if (chinese)
                block.append("读取屏幕缓冲区第 ").append(std::to_string(i)).append(" 块\n");
            else
                block.append("Reading screen buffer block ").append(std::to_string(i)).push_back('\n');
            if (written + long(block.size()) >= total)
                block.resize(std::size_t(total - written));
            if (block.size() >= 4096 || written + long(block.size()) >= total) {
                std::fwrite(block.data(), 1, block.size(), stream);
                written += long(block.size());
                block.clear();
            }
        }
    }
    const int delay = envInt("KXSIM_DELAY_MS", 0);
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    say("Connected.\nTaking screenshot...\n");
    std::vector<std::uint8_t> bytes;
    if (mode == "invalid") {
        const char junk[] = "BM this is not a bitmap, the transfer broke off";
        bytes.assign(junk, junk + sizeof junk - 1);
    } else {
        const int width = envInt("KXSIM_WIDTH", 480);
        const int height = envInt("KXSIM_HEIGHT", 360);
        const int bpp = envInt("KXSIM_BPP", 32);
        const std::string compression = env("KXSIM_COMPRESSION", "rgb"), damage = env("KXSIM_DAMAGE", "none");
        const bool rle = compression == "rle" && (bpp == 4 || bpp == 8);
        if ((damage == "run-past-edge" || damage == "delta-past-end") ? !rle
            : damage == "palette-index"                                 ? bpp > 8 || env("KXSIM_HEADER", "info") == "core"
                                                                        : damage != "none") {
            std::fprintf(stderr, "KXSIM_DAMAGE=%s does not fit this kind of bitmap\n", damage.c_str());
            return 2;
        }
        const Screen screen = paint(width, height);
        Screen shown = screen;
        for (Rgb &c : shown.px)
            c = rgb565(c);
        bytes = encodeBmp(shown, bpp, env("KXSIM_ORDER", "bottomup") == "topdown", compression,
                          env("KXSIM_HEADER", "info"), envInt("KXSIM_PPM", 0),
                          std::uint8_t(envInt("KXSIM_ALPHA", 0)), damage);
    }
    if (!writeFile(path, bytes)) {
        std::fprintf(stderr, "Error: cannot write %s\n", path.c_str());
        return 1;
    }
    if (!quiet)
        std::printf("Screenshot saved to %s\n", path.c_str());
    return 0;
}
