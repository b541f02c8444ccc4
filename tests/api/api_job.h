// What the C API's tests share: bytes that look like a program, and a request
// with its results, freed with the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantrel/vantrel.h"

namespace vantrel {

inline std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// A request, the result of its last run and every result of saving it.
struct Job {
    vantrel_request* request;
    vantrel_result* result = nullptr;
    std::vector<vantrel_result*> saved;
    explicit Job(vantrel_command command) : request(vantrel_request_new(command)) {}
    ~Job() {
        for (vantrel_result* one : saved) vantrel_result_free(one);
        vantrel_result_free(result);
        vantrel_request_free(request);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    vantrel_result* run() {
        vantrel_result_free(result);
        return result = vantrel_run(request);
    }
    vantrel_result* save(const std::string& path, unsigned flags = 0) {
        saved.push_back(vantrel_result_save(result, path.c_str(), flags));
        return saved.back();
    }
};

}  // namespace vantrel
