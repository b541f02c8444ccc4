/* A C program with names of its own that libvantrel's internals once had
 * (crc32table above all), linked with the static or the shared library: it
 * links, its names stay its own, and it packs through the C API.
 *
 *   clash BOOT2 APP1 OUTPUT   packs BOOT2 and APP1 (APP1 at 0x11003000)
 *                             and writes the image to OUTPUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vantrel/vantrel.h>

const unsigned crc32table[256] = {1};
unsigned get_crc32(unsigned crc, const unsigned char* bytes, unsigned size) {
    return crc + size + (size ? bytes[0] : 0u);
}
const char* shown = "the program's own";
int read_file(const char* path, unsigned char** bytes, size_t* size);

int read_file(const char* path, unsigned char** bytes, size_t* size) {
    FILE* file = fopen(path, "rb");
    long length;
    if (!file) return 0;
    if (fseek(file, 0, SEEK_END) != 0 || (length = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return 0;
    }
    *size = (size_t)length;
    *bytes = malloc(*size ? *size : 1);
    if (!*bytes || fread(*bytes, 1, *size, file) != *size) {
        fclose(file);
        return 0;
    }
    fclose(file);
    return 1;
}

int main(int argc, char** argv) {
    unsigned char *boot2, *app1;
    size_t boot2_size, app1_size, image_size = 0;
    vantrel_request* request;
    vantrel_result* result;
    const uint8_t* image;
    FILE* output;
    int status;

    if (argc != 4) {
        fprintf(stderr, "usage: clash BOOT2 APP1 OUTPUT\n");
        return 2;
    }
    /* The program's own definitions are the ones it sees. */
    if (crc32table[0] != 1 || crc32table[1] != 0 || get_crc32(1, (const unsigned char*)"a", 1) != 99 ||
        strcmp(shown, "the program's own") != 0) {
        fprintf(stderr, "clash: the program's own names were taken over\n");
        return 3;
    }
    if (!read_file(argv[1], &boot2, &boot2_size) || !read_file(argv[2], &app1, &app1_size)) {
        fprintf(stderr, "clash: cannot read the inputs\n");
        return 2;
    }
    printf("vantrel %s\n", vantrel_version());

    request = vantrel_request_new(VANTREL_PACK);
    if (!request || vantrel_request_input(request, "--boot2", "boot2.bin", boot2, boot2_size) != 0 ||
        vantrel_request_input(request, "--app1", "app1.bin", app1, app1_size) != 0 ||
        vantrel_request_set(request, "--app1-addr", "0x11003000") != 0) {
        fprintf(stderr, "clash: the request was refused\n");
        return 2;
    }
    result = vantrel_run(request);
    status = vantrel_result_status(result);
    if (status != VANTREL_OK) {
        fprintf(stderr, "clash: %s\n", vantrel_result_message(result));
        return status;
    }
    image = vantrel_result_data(result, &image_size);
    output = fopen(argv[3], "wb");
    if (!output || fwrite(image, 1, image_size, output) != image_size || fclose(output) != 0) {
        fprintf(stderr, "clash: cannot write %s\n", argv[3]);
        return 1;
    }
    printf("packed %lu bytes\n", (unsigned long)image_size);
    vantrel_result_free(result);
    vantrel_request_free(request);
    free(boot2);
    free(app1);
    return 0;
}
