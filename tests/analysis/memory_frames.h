// Frames built in memory for the analysis tests, and a scope that makes a
// directory the current one.
#ifndef KESTRANE_TESTS_ANALYSIS_MEMORY_FRAMES_H
#define KESTRANE_TESTS_ANALYSIS_MEMORY_FRAMES_H

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/Kestrane"

namespace kt_analysis {

// A frame of width x height holding the pixels in buffer order.
inline std::unique_ptr<KT::Kestrane> frameOf(int width, int height, std::vector<unsigned int> pixels) {
    auto frame = std::make_unique<KT::Kestrane>();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setImage(pixels.data());
    return frame;
}

inline std::unique_ptr<KT::Kestrane> constantFrame(int width, int height, unsigned int value) {
    return frameOf(width, height, std::vector<unsigned int>(static_cast<std::size_t>(width) * height, value));
}

inline std::vector<unsigned int> pixelsOf(KT::Kestrane& frame) {
    const unsigned int* image = frame.getImage();
    return std::vector<unsigned int>(image, image + static_cast<std::size_t>(frame.getWidth()) * frame.getHeight());
}

// Makes dir the working directory until the scope ends.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) {
        std::vector<char> buffer(4096);
        if (!getcwd(buffer.data(), buffer.size())) throw std::runtime_error("getcwd failed");
        previous = buffer.data();
        if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
    ~WorkingDirectory() {
        if (chdir(previous.c_str()) != 0) std::perror("chdir back");
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous;
};

}  // namespace kt_analysis

#endif
