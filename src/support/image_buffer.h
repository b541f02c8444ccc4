// The one heap block that holds the download image while it is built:
// allocated once with the image's exact size, released before the final pause.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns `size` writable bytes (contents undefined), or nullptr when the
// memory cannot be had. Large blocks are arranged for huge pages where the
// platform offers them: the first touch of every small page is what a large
// image would otherwise spend most of its time on.
uint8_t* allocate_image_buffer(size_t size);

void release_image_buffer(uint8_t* buffer);
