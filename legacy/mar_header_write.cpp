// Writers of the mar345 and older mar image headers.
#include "legacy/mar_header_write.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace KT {

namespace {

const int mar345HeaderSize = 4096;

// The first 24 characters of the local time in ctime form, e.g.
// "Thu Dec 31 00:28:47 2026" (the date field holds no terminator then).
void putCurrentDate(char (&date)[24]) {
    std::time_t now = std::time(nullptr);
    std::tm local;
    char text[64] = {0};
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    std::memset(date, 0, sizeof date);
    std::memcpy(date, text, strnlen(text, sizeof date));
}

// A float to a header integer, truncated toward zero; values beyond the
// 32-bit range are clamped (NaN gives 0) instead of overflowing.
std::int32_t truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Collects the bytes of a header and writes them; after the first failed
// or short write nothing more is written.
class HeaderOutput {
public:
    explicit HeaderOutput(int fd) : fd(fd) {}

    void write(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (ok && size > 0) {
            ssize_t done = ::write(fd, bytes, size);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                ok = false;
                break;
            }
            count += done;
            bytes += done;
            size -= static_cast<std::size_t>(done);
        }
    }
    // A 64-byte header line: formatted, blank-padded or cut to 63
    // characters, and a line feed.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        padded(63, true, format, args);
        va_end(args);
    }
    // A 16-byte text field: formatted and cut to 16 bytes, blank-padded.
    void field(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        padded(16, false, format, args);
        va_end(args);
    }
    // The formatted text cut or blank-padded to width (at most 63) bytes,
    // then a line feed when asked for.
    void padded(std::size_t width, bool lineFeed, const char* format, va_list args)
        __attribute__((format(printf, 4, 0))) {
        char text[512];
        int n = std::vsnprintf(text, sizeof text, format, args);
        std::size_t length = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1);
        char out[64];
        std::memset(out, ' ', width);
        std::memcpy(out, text, std::min<std::size_t>(length, width));
        if (lineFeed) out[width] = '\n';
        write(out, width + (lineFeed ? 1 : 0));
    }
    // Blanks until `size` bytes were written in all.
    // A few kilobytes at a time: 2 * I0 may ask for gigabytes.
    void padTo(long long size) {
        static const std::string blanks(4096, ' ');
        while (ok && count < size) {
            const long long left = size - count;
            write(blanks.data(), left < 4096 ? static_cast<std::size_t>(left) : blanks.size());
        }
    }
    long long written() const { return count; }

private:
    int fd;
    bool ok = true;
    long long count = 0;
};

void reportShortWrite(long long written, long long wanted) {
    std::fprintf(stderr, "ERROR: only %lld out of %lld bytes written into image header!!!\n", written, wanted);
}

}  // namespace

int writeMar345Header(int fd, Mar345Header h) {
    if (fd < 0) return 0;
    h.byteOrder = 1234;
    putCurrentDate(h.date);
    // Codes without a name are written as the usual ones: PCK and TIME.
    if (h.mode > 1 || h.mode < 0) h.mode = 1;
    if (h.format > 2 || h.format < 0) h.format = 1;

    // A descriptor that cannot seek (a pipe) is written from where it is.
    lseek(fd, 0, SEEK_SET);
    HeaderOutput out(fd);

    const std::int32_t words[16] = {
        h.byteOrder,
        h.size,
        h.high,
        h.format,
        h.mode,
        h.pixels,
        truncated(h.pixelLength),
        truncated(h.pixelHeight),
        // Products of the float fields in single precision: 0.7 gives 700,
        // where the float's exact value times 1000 would truncate to 699.
        truncated(h.wavelength * 1000000.0f),
        truncated(h.distance * 1000.0f),
        truncated(h.phiBegin * 1000.0f),
        truncated(h.phiEnd * 1000.0f),
        truncated(h.omegaBegin * 1000.0f),
        truncated(h.omegaEnd * 1000.0f),
        truncated(h.chi * 1000.0f),
        truncated(h.twoTheta * 1000.0f),
    };
    unsigned char block[128] = {0};
    for (int i = 0; i < 16; ++i) {
        std::uint32_t u = static_cast<std::uint32_t>(words[i]);
        for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
    }
    out.write(block, sizeof block);

    static const char* const formatNames[3] = {"IMAGE", "PCK", "SPIRAL"};
    static const char* const modeNames[2] = {"DOSE", "TIME"};
    // Text fields may fill their whole size (the date does): never read
    // past them.
    out.line("mar research");
    out.line("PROGRAM        %.*s Version %.*s", int(sizeof h.program), h.program, int(sizeof h.version), h.version);
    out.line("DATE           %.*s", int(sizeof h.date), h.date);
    out.line("SCANNER        %d\n", h.scanner);
    out.line("FORMAT         %d  %s %d\n", h.size, formatNames[int(h.format)], h.pixels);
    out.line("HIGH           %d\n", h.high);
    out.line("PIXEL          LENGTH %1.0f  HEIGHT %1.0f\n", double(h.pixelLength), double(h.pixelHeight));
    out.line("OFFSET         ROFF %1.0f  TOFF %1.0f\n", double(h.rOffset), double(h.tOffset));
    out.line("GAPS           %d %d %d %d %d %d %d %d\n", h.gap[0], h.gap[1], h.gap[2], h.gap[3], h.gap[4], h.gap[5],
             h.gap[6], h.gap[7]);
    if (h.adcA >= 0) out.line("ADC            A %d  B %d  ADD_A %d  ADD_B %d\n", h.adcA, h.adcB, h.addA, h.addB);
    out.line("MULTIPLIER     %1.3f\n", double(h.multiplier));
    out.line("GAIN           %1.3f\n", double(h.gain));
    out.line("WAVELENGTH     %1.5f\n", double(h.wavelength));
    out.line("DISTANCE       %1.3f\n", double(h.distance));
    out.line("RESOLUTION     %1.3f\n", double(h.resolution));
    out.line("PHI            START %1.3f  END %1.3f  OSC %d\n", double(h.phiBegin), double(h.phiEnd),
             h.phiOscillations);
    out.line("OMEGA          START %1.3f  END %1.3f  OSC %d\n", double(h.omegaBegin), double(h.omegaEnd),
             h.omegaOscillations);
    out.line("CHI            %1.3f\n", double(h.chi));
    out.line("TWOTHETA       %1.3f\n", double(h.twoTheta));
    out.line("CENTER         X %1.3f  Y %1.3f\n", double(h.xCenter), double(h.yCenter));
    out.line("MODE           %s\n", modeNames[int(h.mode)]);
    out.line("TIME           %1.2f\n", double(h.time));
    out.line("COUNTS         START %1.2f END %1.2f  NMEAS %d\n", double(h.doseBegin), double(h.doseEnd), h.doseCount);
    out.line("COUNTS         MIN %1.2f  MAX %1.2f\n", double(h.doseMin), double(h.doseMax));
    out.line("COUNTS         AVE %1.2f  SIG %1.2f\n", double(h.doseAverage), double(h.doseSigma));
    out.line("INTENSITY      MIN %d  MAX %d  AVE %1.1f  SIG %1.2f\n", h.valueMin, h.valueMax, double(h.valueAverage),
             double(h.valueSigma));
    out.line("HISTOGRAM      START %d  END %d  MAX %d\n", h.histogramBegin, h.histogramEnd, h.histogramMax);
    out.line("GENERATOR      %.*s  kV %1.1f  mA %1.1f\n", int(sizeof h.source), h.source, double(h.kV), double(h.mA));
    out.line("MONOCHROMATOR  %.*s  POLAR %1.3f\n", int(sizeof h.filter), h.filter, double(h.polarisation));
    out.line("COLLIMATOR     WIDTH %1.2f  HEIGHT %1.2f\n", double(h.slitWidth), double(h.slitHeight));
    out.line("REMARK         %.*s\n", int(sizeof h.remark), h.remark);
    out.line("END OF HEADER\n");
    out.padTo(mar345HeaderSize);

    if (out.written() >= mar345HeaderSize) return 1;
    reportShortWrite(out.written(), mar345HeaderSize);
    return 0;
}

int writeOldMarHeader(int fd, int value, OldMarHeader h) {
    if (fd < 0) return 0;
    if (strnlen(h.date, sizeof h.date) < 5) putCurrentDate(h.date);
    const long long wanted = 2LL * h.I0;
    lseek(fd, 0, SEEK_SET);
    HeaderOutput out(fd);
    out.write(&h, sizeof h);
    out.write("MARCONTROL 1.0  ", 16);
    out.field("%16d", value);
    out.write("UNKNOWN        ", 16);  // fifteen characters and the terminator
    out.field("%16.3f", double(h.I9));
    const int* ints = &h.I0;
    for (int i = 0; i < 10; ++i) out.field("%16d", ints[i]);
    const float* floats = &h.F10;
    for (int i = 0; i < 15; ++i) out.field("%16.3f", double(floats[i]));
    out.padTo(wanted);

    if (out.written() >= wanted && out.written() >= 588) return 1;
    reportShortWrite(out.written(), wanted > 588 ? wanted : 588);
    return 0;
}

OldMarHeader oldMarHeaderDefaults() {
    OldMarHeader h;
    std::memset(&h, 0, sizeof h);
    h.I0 = 1200;
    h.I1 = 1200;  // rows: the plate is square
    h.I2 = 1200;
    h.I3 = 1200;
    h.F11 = 90.0f;
    h.F13 = h.F14 = h.F15 = h.F16 = 0.15f;
    h.F17 = h.F18 = 90.0f;
    h.F19 = 1.541789f;
    h.F20 = 70.0f;
    h.F24 = 4.0f;
    putCurrentDate(h.date);
    return h;
}

void swapWords16(short* data, int byteCount) {
    if (!data || byteCount < 2) return;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
    for (int i = 0; i < byteCount / 2; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

}  // namespace KT
