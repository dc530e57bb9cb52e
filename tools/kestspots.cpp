// kestspots: searches one detector frame for diffraction spots and prints
// every peak found, or a histogram of the peaks' scores.
//
//   kestspots <filename>
//   kestspots -th <intensity_threshold> <filename>
//   kestspots -hist <min> <max> <width> <filename>
//
// Exit status: 0 after a report, -1 for a wrong command line, 1 when the
// library failed (its exception has printed the message).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "analysis/peak_list.h"
#include "frame/Kestrane"
#include "frame/text_fields.h"

namespace {

const char* const kUsageThreshold = "Usage is  'kestspots [-th <intensity_threshold>] <filename>' \n";
const char* const kUsageHistogram = "   or     'kestspots [-hist <min> <max> <width>] <filename>' \n";

int wrongNumberOfArguments() {
    std::printf("Wrong Number of arguments!\n\n");
    std::printf("%s", kUsageThreshold);
    std::printf("%s", kUsageHistogram);
    return -1;
}

int unknownKeyword() {
    std::printf("Unknown keyword!\n\n");
    std::printf("%s", kUsageThreshold);
    return -1;
}

// The leading number of a word; 0 when it has none.
float leadingFloat(const char* word) {
    float value = 0;
    KT::scanFloat(word, &value);
    return value;
}

int leadingInt(const char* word) {
    int value = 0;
    KT::scanInt(word, &value);
    return value;
}

// A threshold of exactly -1 asks for the default search.
void peakReport(const char* filename, float threshold) {
    std::unique_ptr<KT::Kestrane> frame(new KT::Kestrane(filename));
    std::printf("Searching for peaks...");
    std::unique_ptr<KT::PeakList> list;
    if (threshold == -1.0f) {
        list.reset(new KT::PeakList(frame.get()));
    } else {
        list.reset(new KT::PeakList());
        list->find(frame.get(), 100000, threshold);
    }
    std::printf("\nDone!\n %d peaks found\n\n", list->length());
    for (int i = 1; i <= list->length(); ++i) {
        const Peak* peak = list->get(i - 1);
        std::printf("Peak %d = x:%f  y:%f  phi:%f  intensity:%f\n", i, peak->x, peak->y, peak->phi, peak->intensity);
    }
}

// Bins of `width` from 0 up to the first multiple of width at or above max;
// the scores are searched with min as the threshold.
void histogram(const char* filename, int min, int max, int width) {
    std::unique_ptr<KT::Kestrane> frame(new KT::Kestrane(filename));
    std::printf("Searching for peaks...");
    KT::PeakList list;
    list.find(frame.get(), 100000, static_cast<float>(min));
    std::printf("\nDone!\n");

    const long long nbins = max > 0 ? (static_cast<long long>(max) + width - 1) / width : 0;
    std::vector<int> counts(static_cast<std::size_t>(nbins), 0);
    for (int i = 0; i < list.length(); ++i) {
        const double score = list.get(i)->intensity;
        if (!(score <= max)) continue;
        long long bin = static_cast<long long>(std::floor(score / width));
        if (bin < 0) continue;
        if (bin >= nbins) bin = nbins - 1;
        ++counts[static_cast<std::size_t>(bin)];
    }
    for (long long j = 0; j < nbins; ++j)
        std::printf("%lld -> %lld : %d\n", j * width, (j + 1) * width, counts[static_cast<std::size_t>(j)]);
}

int run(int argc, char** argv) {
    if (argc == 2) {
        peakReport(argv[1], -1.0f);
        return 0;
    }
    if (argc != 4 && argc != 6) return wrongNumberOfArguments();
    if (std::strcmp(argv[1], "-th") == 0) {
        peakReport(argv[3], leadingFloat(argv[2]));
        return 0;
    }
    if (std::strcmp(argv[1], "-hist") != 0) return unknownKeyword();
    if (argc != 6) return wrongNumberOfArguments();  // no width and no file name
    const int min = leadingInt(argv[2]), max = leadingInt(argv[3]), width = leadingInt(argv[4]);
    if (max > 0 && width <= 0) {
        // No finite number of bins.
        std::printf("%s", kUsageThreshold);
        std::printf("%s", kUsageHistogram);
        return -1;
    }
    histogram(argv[5], min, max, width);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (KT::KestraneException&) {
        // The exception printed its message when it was made.
        std::fflush(stdout);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: not enough memory\n");
        return 1;
    }
}
