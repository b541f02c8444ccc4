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

// Gives the memory of the whole pages inside [bytes, bytes + length) back to
// the system at once; what they held is lost (reading them again is allowed
// and gives zeros or the old bytes). For the image while it is written out:
// the output file's new pages then reuse memory that was in use a moment
// ago, where fresh memory costs a virtual machine several microseconds a
// page. Does nothing where the platform has no call for it.
void release_image_pages(const uint8_t* bytes, size_t length);
