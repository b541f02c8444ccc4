// A C++ program with names of its own that libvantrel's internals have or
// once had (shown(), crc32table, even the same names in a namespace vantrel
// of its own) and the standard library's templates that the library
// instantiates too, linked with the static or the shared library: it links,
// its names stay its own, and it packs through the C API.
//
//   clash_cpp BOOT2 APP1 OUTPUT   as clash.c
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/vantrel.h>

extern const unsigned crc32table[256] = {1};

std::string shown(const std::string& text) {
    return "<" + text + ">";
}

// Another library of the program's own that happens to use the same names.
namespace vantrel {
extern const uint32_t crc32table[256] = {2};
std::string shown(const std::string& text) {
    return "[" + text + "]";
}
uint32_t get_crc32(uint32_t crc, const uint8_t*, uint32_t size) {
    return crc + size;
}
}  // namespace vantrel

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: clash_cpp BOOT2 APP1 OUTPUT\n");
        return 2;
    }
    // The program's own definitions are the ones it sees.
    std::map<std::string, std::string> seen = {{"shown", shown("a")}, {"vantrel::shown", vantrel::shown("a")}};
    if (seen["shown"] != "<a>" || seen["vantrel::shown"] != "[a]" || crc32table[0] != 1 ||
        vantrel::crc32table[0] != 2 || vantrel::get_crc32(1, nullptr, 2) != 3) {
        std::fprintf(stderr, "clash_cpp: the program's own names were taken over\n");
        return 3;
    }
    const std::vector<uint8_t> boot2 = read_file(argv[1]);
    const std::vector<uint8_t> app1 = read_file(argv[2]);
    if (boot2.empty() || app1.empty()) {
        std::fprintf(stderr, "clash_cpp: cannot read the inputs\n");
        return 2;
    }
    std::ostringstream version;
    version << "vantrel " << vantrel_version();
    std::printf("%s\n", version.str().c_str());

    // The call runs on a thread of the program's, as a station's would.
    int status = -1;
    std::vector<uint8_t> image;
    std::string message;
    std::function<void()> pack = [&] {
        std::unique_ptr<vantrel_request, void (*)(vantrel_request*)> request(vantrel_request_new(VANTREL_PACK),
                                                                             vantrel_request_free);
        vantrel_request_input(request.get(), "--boot2", "boot2.bin", boot2.data(), boot2.size());
        vantrel_request_input(request.get(), "--app1", "app1.bin", app1.data(), app1.size());
        vantrel_request_set(request.get(), "--app1-addr", "0x11003000");
        std::unique_ptr<vantrel_result, void (*)(vantrel_result*)> result(vantrel_run(request.get()),
                                                                          vantrel_result_free);
        status = vantrel_result_status(result.get());
        message = vantrel_result_message(result.get());
        size_t size = 0;
        const uint8_t* data = vantrel_result_data(result.get(), &size);
        if (data) image.assign(data, data + size);
    };
    std::thread worker(pack);
    worker.join();
    if (status != VANTREL_OK) {
        std::fprintf(stderr, "clash_cpp: %s\n", message.c_str());
        return status;
    }
    std::ofstream output(argv[3], std::ios::binary);
    output.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    output.close();
    if (!output) {
        std::fprintf(stderr, "clash_cpp: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("packed %zu bytes\n", image.size());
    return 0;
}
