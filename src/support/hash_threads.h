// Whether this build can hash on a thread of its own: where the standard
// library has threads, not in a WebAssembly build without its thread
// support, nor with a MinGW compiler of the win32 model. Defines
// VANTREL_HASH_THREAD when it can.
#pragma once

#if defined(__EMSCRIPTEN__)
#if defined(__EMSCRIPTEN_PTHREADS__)
#define VANTREL_HASH_THREAD 1
#endif
#elif defined(_GLIBCXX_HAS_GTHREADS) || defined(_MSC_VER) || \
    (defined(_LIBCPP_VERSION) && !defined(_LIBCPP_HAS_NO_THREADS))
#define VANTREL_HASH_THREAD 1
#endif
