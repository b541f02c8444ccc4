// The C API's calls that take files: inputs and images by path, a result
// saved by pack -o's rule, and the refusals that keep the library's word that
// no other call reads or writes a file. The command line's own messages for
// the same files are compared in the table of front-end cases.
#include "vantrel/vantrel.h"

#include "api/api_job.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/scratch_directory.h"

namespace vantrel {

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement: the file is
// complete when this returns. An existing file is replaced, and binary mode keeps the bytes as
// they are.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// istreambuf_iterator takes the raw bytes, where istream_iterator would skip white space. A file
// that cannot be opened reads as empty, just like an empty one.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> data_of(const vantrel_result* result) {
    size_t size = 0;
    const uint8_t* data = vantrel_result_data(result, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// Each test gets its input files in the scratch directory and the same bytes in memory. Tests then
// chain commands through files: one Job saves an image and the next is given its path.
class VantrelFiles : public ScratchDirectoryTest {
protected:
    // The base class goes first, as path() is needed for the writes. The byte vectors are already
    // filled: members are initialised before gtest calls SetUp.
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        write_file(path("boot2.bin"), boot2_);
        write_file(path("app1.bin"), app1_);
    }

    // Pack of boot2.bin and `app1` (a path) at the XIP address.
    void pack_files(Job& job, const std::string& app1) {
        // Adding a path must give VANTREL_OK whatever is found there. The tests also pass a
        // missing file, a FIFO and a folder through here and read the refusal from run().
        ASSERT_EQ(vantrel_request_input_file(job.request, "--boot2", path("boot2.bin").c_str()), VANTREL_OK);
        ASSERT_EQ(vantrel_request_input_file(job.request, "--app1", app1.c_str()), VANTREL_OK);
        ASSERT_EQ(vantrel_request_set(job.request, "--app1-addr", "0x11003000"), VANTREL_OK);
    }

    // Packs boot2.bin and app1.bin and saves the image at `to`.
    void save_image(Job& job, const std::string& to) {
        // Afterwards job.result still holds the packed image, which callers compare with the file.
        // The save has a result of its own, kept in job.saved with the newest last.
        pack_files(job, path("app1.bin"));
        ASSERT_EQ(vantrel_result_status(job.run()), VANTREL_OK) << vantrel_result_message(job.result);
        ASSERT_EQ(vantrel_result_status(job.save(to)), VANTREL_OK) << vantrel_result_message(job.saved.back());
    }

    std::vector<uint8_t> boot2_ = noise(3000, 1);
    std::vector<uint8_t> app1_ = noise(20001, 2);
};

TEST_F(VantrelFiles, InputsByPathPackTheBytesTheirFilesHold) {
    Job from_files(VANTREL_PACK);
    pack_files(from_files, path("app1.bin"));
    ASSERT_EQ(vantrel_result_status(from_files.run()), VANTREL_OK) << vantrel_result_message(from_files.result);
    Job from_bytes(VANTREL_PACK);
    // The names are null: the image must not depend on what its inputs are called or on where
    // their bytes came from.
    vantrel_request_input(from_bytes.request, "--boot2", nullptr, boot2_.data(), boot2_.size());
    vantrel_request_input(from_bytes.request, "--app1", nullptr, app1_.data(), app1_.size());
    vantrel_request_set(from_bytes.request, "--app1-addr", "0x11003000");
    ASSERT_EQ(vantrel_result_status(from_bytes.run()), VANTREL_OK);
    EXPECT_EQ(data_of(from_files.result), data_of(from_bytes.result));
    // A file names itself in the report.
    EXPECT_NE(std::string(vantrel_result_text(from_files.result)).find(path("app1.bin")), std::string::npos);
}

TEST_F(VantrelFiles, InputsThatAreNoRegularFileAreRefusedAtOnce) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a library
    // that opened it plainly would hang instead of fail. /dev/zero never ends, so it cannot be
    // read to its end. Both must be refused for their kind, before any reading.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    const struct {
        std::string file;
        int status;
        std::string message;
    } cases[] = {
        {path("missing.bin"), VANTREL_FAILED,
         "cannot open APP1 file '" + path("missing.bin") + "': No such file or directory"},
        {path("fifo"), VANTREL_FAILED, "APP1 file '" + path("fifo") + "' is not a regular file"},
        {path("folder"), VANTREL_FAILED, "APP1 file '" + path("folder") + "' is not a regular file"},
        {"/dev/zero", VANTREL_FAILED, "APP1 file '/dev/zero' is not a regular file"},
    };
    for (const auto& c : cases) {
        Job job(VANTREL_PACK);
        pack_files(job, c.file);
        EXPECT_EQ(vantrel_result_status(job.run()), c.status) << c.file;
        EXPECT_EQ(vantrel_result_message(job.result), c.message);
        EXPECT_EQ(data_of(job.result).size(), 0u);
    }
}

TEST_F(VantrelFiles, ImagesByPathAreReadAsInfoReadsThem) {
    Job pack(VANTREL_PACK);
    save_image(pack, path("flash.bin"));

    Job info(VANTREL_INSPECT);
    vantrel_request_image_file(info.request, path("flash.bin").c_str());
    EXPECT_EQ(vantrel_result_status(info.run()), VANTREL_OK) << vantrel_result_message(info.result);
    EXPECT_NE(std::string(vantrel_result_json(info.result)).find("flash.bin"), std::string::npos);

    const struct {
        std::string image;
        std::string message;
    } refused[] = {
        {path("none.bin"), path("none.bin") + ": cannot open it: No such file or directory"},
        {"/dev/zero", "/dev/zero: it is not a regular file"},
        {dir_, dir_ + ": it is not a regular file"},
    };
    for (const auto& c : refused) {
        Job job(VANTREL_INSPECT);
        vantrel_request_image_file(job.request, c.image.c_str());
        // An image that cannot be read is VANTREL_USAGE, where an input of pack that cannot be
        // read is VANTREL_FAILED. The message also starts with the path itself, not with the name
        // of a part.
        EXPECT_EQ(vantrel_result_status(job.run()), VANTREL_USAGE);
        EXPECT_EQ(vantrel_result_message(job.result), c.message);
    }
}

TEST_F(VantrelFiles, DiffOfTwoRawImagesRefusesABase) {
    Job pack(VANTREL_PACK);
    save_image(pack, path("flash.bin"));
    Job diff(VANTREL_DIFF);
    // The same raw file is given on both sides, so there is no difference to report. The base is
    // well formed too; what is refused is giving one for images that carry no addresses.
    vantrel_request_image_file(diff.request, path("flash.bin").c_str());
    vantrel_request_image_file(diff.request, path("flash.bin").c_str());
    vantrel_request_set(diff.request, "--base", "0x11000000");
    EXPECT_EQ(vantrel_result_status(diff.run()), VANTREL_USAGE);
    EXPECT_EQ(std::string(vantrel_result_message(diff.result)),
              "--base is for an image given as Intel HEX or S-records; " + path("flash.bin") + " and " +
                  path("flash.bin") + " hold the images' bytes");
}

TEST_F(VantrelFiles, SaveWritesTheFormItsNameAsksFor) {
    Job pack(VANTREL_PACK);
    save_image(pack, path("flash.bin"));
    EXPECT_EQ(read_file(path("flash.bin")), data_of(pack.result));

    // One result is saved again, now as .hex, and the suffix alone chooses the form. The expected
    // records come from another command, convert, reading the saved flash.bin. Neither side is
    // given a --base, so the defaults must agree as well.
    ASSERT_EQ(vantrel_result_status(pack.save(path("flash.hex"))), VANTREL_OK);
    Job convert(VANTREL_CONVERT);
    vantrel_request_image_file(convert.request, path("flash.bin").c_str());
    vantrel_request_set(convert.request, "--format", "ihex");
    ASSERT_EQ(vantrel_result_status(convert.run()), VANTREL_OK) << vantrel_result_message(convert.result);
    EXPECT_EQ(read_file(path("flash.hex")), data_of(convert.result));
    // The image is kept after a save: it can be saved again, and read.
    EXPECT_EQ(read_file(path("flash.bin")), data_of(pack.result));
}

// edit's result keeps the image's form: Intel HEX in, Intel HEX out at the
// same base, unless the name it is saved under says another; its binary image
// is pack's for the changed parts.
TEST_F(VantrelFiles, AnEditKeepsTheImagesFormWhereTheNameSaysNone) {
    // There are two ways to one image: expected.bin is packed with the status already 0, while
    // flash.hex is packed without that option and edited to it afterwards. The edit is right when
    // both give the same bytes.
    Job pack(VANTREL_PACK);
    pack_files(pack, path("app1.bin"));
    vantrel_request_set(pack.request, "--app1-status", "0");
    ASSERT_EQ(vantrel_result_status(pack.run()), VANTREL_OK);
    ASSERT_EQ(vantrel_result_status(pack.save(path("expected.bin"))), VANTREL_OK);
    Job hex(VANTREL_PACK);
    pack_files(hex, path("app1.bin"));
    vantrel_request_set(hex.request, "--output", "flash.hex");
    // The base goes into the records' addresses. The edit below is not given one, so it has to
    // take it from the file it reads.
    vantrel_request_set(hex.request, "--base", "0x0");
    ASSERT_EQ(vantrel_result_status(hex.run()), VANTREL_OK) << vantrel_result_message(hex.result);
    ASSERT_EQ(vantrel_result_status(hex.save(path("flash.hex"))), VANTREL_OK);
    Job expected_hex(VANTREL_CONVERT);
    vantrel_request_image_file(expected_hex.request, path("expected.bin").c_str());
    vantrel_request_set(expected_hex.request, "--format", "ihex");
    vantrel_request_set(expected_hex.request, "--base", "0x0");
    ASSERT_EQ(vantrel_result_status(expected_hex.run()), VANTREL_OK);

    Job edit(VANTREL_EDIT);
    vantrel_request_image_file(edit.request, path("flash.hex").c_str());
    vantrel_request_set(edit.request, "--app1-status", "0");
    ASSERT_EQ(vantrel_result_status(edit.run()), VANTREL_OK) << vantrel_result_message(edit.result);
    EXPECT_EQ(data_of(edit.result), data_of(expected_hex.result));
    size_t size = 0;
    // The edit's data are Intel HEX but its image stays binary, so this is compared with
    // expected.bin and not with the records.
    const uint8_t* image = vantrel_result_image(edit.result, &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image, image + size), read_file(path("expected.bin")));
    EXPECT_NE(std::string(vantrel_result_json(edit.result)).find("\"Status\""), std::string::npos);
    for (const char* name : {"edited", "edited.hex"}) {
        ASSERT_EQ(vantrel_result_status(edit.save(path(name))), VANTREL_OK) << name;
        EXPECT_EQ(read_file(path(name)), data_of(expected_hex.result)) << name;
    }
    ASSERT_EQ(vantrel_result_status(edit.save(path("edited.bin"))), VANTREL_OK);
    EXPECT_EQ(read_file(path("edited.bin")), read_file(path("expected.bin")));
    // --dry-run is the command line's.
    Job dry(VANTREL_EDIT);
    vantrel_request_image_file(dry.request, path("flash.hex").c_str());
    vantrel_request_set(dry.request, "--dry-run", nullptr);
    EXPECT_EQ(vantrel_result_status(dry.run()), VANTREL_USAGE);
}

// diff's changed sectors are kept, never written, until saved; apply lays
// them over the old image and gives the new one.
TEST_F(VantrelFiles, ChangedSectorsAreKeptThenAppliedOverTheOldImage) {
    Job old_image(VANTREL_PACK);
    save_image(old_image, path("old.bin"));
    write_file(path("app1_b.bin"), noise(20001, 7));
    Job new_image(VANTREL_PACK);
    pack_files(new_image, path("app1_b.bin"));
    ASSERT_EQ(vantrel_result_status(new_image.run()), VANTREL_OK);
    ASSERT_EQ(vantrel_result_status(new_image.save(path("new.bin"))), VANTREL_OK);

    Job diff(VANTREL_DIFF);
    vantrel_request_image_file(diff.request, path("old.bin").c_str());
    vantrel_request_image_file(diff.request, path("new.bin").c_str());
    vantrel_request_set(diff.request, "--changed", "update.hex");
    EXPECT_EQ(vantrel_result_status(diff.run()), VANTREL_FAILED);  // the images differ
    const std::vector<uint8_t> records = data_of(diff.result);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], ':');
    EXPECT_FALSE(std::ifstream(path("update.hex")).good());  // named, not written
    EXPECT_NE(std::string(vantrel_result_json(diff.result)).find("\"changed\""), std::string::npos);
    // VANTREL_FAILED from diff means here only that differences were found, so the result has its
    // data and can be saved.
    ASSERT_EQ(vantrel_result_status(diff.save(path("update.hex"))), VANTREL_OK);
    EXPECT_EQ(read_file(path("update.hex")), records);

    Job apply(VANTREL_APPLY);
    // Kept in a local because the request refers to the caller's bytes: old_bytes and records have
    // to live until apply.run() returns.
    const std::vector<uint8_t> old_bytes = read_file(path("old.bin"));
    vantrel_request_image(apply.request, "old.bin", old_bytes.data(), old_bytes.size());
    vantrel_request_image(apply.request, "update.hex", records.data(), records.size());
    ASSERT_EQ(vantrel_result_status(apply.run()), VANTREL_OK) << vantrel_result_message(apply.result);
    EXPECT_EQ(data_of(apply.result), read_file(path("new.bin")));
}

TEST_F(VantrelFiles, ADryRunWritesNothingAndRefusesAsTheWriteWould) {
    Job pack(VANTREL_PACK);
    pack_files(pack, path("app1.bin"));
    ASSERT_EQ(vantrel_result_status(pack.run()), VANTREL_OK);
    EXPECT_EQ(vantrel_result_status(pack.save(path("flash.bin"), VANTREL_SAVE_DRY_RUN)), VANTREL_OK);
    // F_OK asks only whether the name exists, so an answer other than 0 means that the dry run
    // left nothing behind, not even an empty file.
    EXPECT_NE(access(path("flash.bin").c_str(), F_OK), 0);
    // The folder `missing` was never made, so a real write would fail; the dry run has to find
    // that out without writing.
    vantrel_result* refused = pack.save(path("missing/flash.bin"), VANTREL_SAVE_DRY_RUN);
    EXPECT_EQ(vantrel_result_status(refused), VANTREL_FAILED);
    EXPECT_EQ(std::string(vantrel_result_message(refused)).rfind("cannot write the output '" + path("missing/flash.bin") + "'", 0),
              0u)
        << vantrel_result_message(refused);
}

TEST_F(VantrelFiles, SaveNeverWritesOverAnInput) {
    Job pack(VANTREL_PACK);
    pack_files(pack, path("app1.bin"));
    ASSERT_EQ(vantrel_result_status(pack.run()), VANTREL_OK);
    // The input has already been read and packed when the save is asked for, so the result must
    // still know which files it came from. The last check makes sure that app1.bin was not
    // truncated before the refusal.
    vantrel_result* refused = pack.save(path("app1.bin"));
    EXPECT_EQ(vantrel_result_status(refused), VANTREL_FAILED);
    EXPECT_EQ(std::string(vantrel_result_message(refused)),
              "the output '" + path("app1.bin") + "' is the APP1 file '" + path("app1.bin") +
                  "': packing would overwrite its own input");
    EXPECT_EQ(read_file(path("app1.bin")), app1_);
}

TEST_F(VantrelFiles, SaveThroughADeviceWritesThroughIt) {
    Job pack(VANTREL_PACK);
    pack_files(pack, path("app1.bin"));
    ASSERT_EQ(vantrel_result_status(pack.run()), VANTREL_OK);
    EXPECT_EQ(vantrel_result_status(pack.save("/dev/null")), VANTREL_OK);
    struct stat st;
    // A save that wrote a temporary file and renamed it over the target would leave a regular file
    // at this path. The stat shows that it is still a character device.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(VantrelLibrary, AFileOptionGivenAsAValueIsRefusedNotRead) {
    vantrel_request* request = vantrel_request_new(VANTREL_PACK);
    // The path is one that normally exists, so the refusal is not about a missing file but about
    // giving a path as a plain value. Both options are wrong, and the result names the first one
    // given.
    vantrel_request_set(request, "--boot2", "/etc/passwd");
    vantrel_request_set(request, "--app1", "/etc/passwd");
    vantrel_result* result = vantrel_run(request);
    EXPECT_EQ(vantrel_result_status(result), VANTREL_USAGE);
    EXPECT_STREQ(vantrel_result_option(result), "--boot2");
    EXPECT_NE(std::string(vantrel_result_message(result)).find("vantrel_request_input_file"), std::string::npos);
    vantrel_result_free(result);
    vantrel_request_free(request);
}

TEST(VantrelLibrary, AnUnknownCommandNumberIsRefusedAsSuch) {
    // As a C caller passes it: an int where the enum is expected (in C++ a
    // value outside the enum's range cannot even be held in one).
    using NewFromNumber = vantrel_request* (*)(int);
    const NewFromNumber new_from_number = reinterpret_cast<NewFromNumber>(&vantrel_request_new);
    vantrel_request* request = new_from_number(9);
    // An unknown number still gives a request that can be run and freed. The refusal comes from
    // vantrel_run, and its message repeats the number.
    ASSERT_NE(request, nullptr);
    vantrel_result* result = vantrel_run(request);
    EXPECT_EQ(vantrel_result_status(result), VANTREL_USAGE);
    EXPECT_STREQ(vantrel_result_message(result), "no such command: 9");
    vantrel_result_free(result);
    vantrel_request_free(request);
}

TEST(VantrelLibrary, CheckOptionAgreesWithRun) {
    // Each option, read alone and in a whole request of its command: refused
    // by both or by neither.
    const struct {
        vantrel_command command;
        const char* option;
        const char* value;
    } cases[] = {
        {VANTREL_CONVERT, "--app1-addr", "0x11003000"},
        {VANTREL_CONVERT, "--format", "ihex"},
        {VANTREL_CONVERT, "--pad-to", "1M"},
        {VANTREL_INSPECT, "--svg", "map.svg"},
        {VANTREL_DIFF, "--app1-status", "2"},
        {VANTREL_PACK, "--app1-status", "300"},
        {VANTREL_PACK, "--directory", "parts"},
    };
    for (const auto& c : cases) {
        vantrel_request* request = vantrel_request_new(c.command);
        // Asked before the option is set, so the request is still empty and the answer concerns
        // this option alone.
        vantrel_result* checked = vantrel_check_option(request, c.option, c.value);
        vantrel_request_set(request, c.option, c.value);
        vantrel_result* run = vantrel_run(request);
        const bool refused_alone = vantrel_result_status(checked) == VANTREL_USAGE;
        // The request holds this one option and no inputs or images, so the run may also be
        // refused for what is missing. Only a refusal with the same message counts as the
        // option's; another message leaves this false, which agrees with an option that checks
        // out.
        const bool refused_in_run = vantrel_result_status(run) == VANTREL_USAGE &&
                                    std::string(vantrel_result_message(run)) == vantrel_result_message(checked);
        EXPECT_EQ(refused_alone, refused_in_run) << c.option << ": " << vantrel_result_message(checked) << " / "
                                                 << vantrel_result_message(run);
        vantrel_result_free(checked);
        vantrel_result_free(run);
        vantrel_request_free(request);
    }
}

TEST(VantrelLibrary, BytesOf2GiBAreRefusedUnread) {
    // A mapping nothing may read: the size alone must refuse it.
    const size_t size = size_t{1} << 31;
    // PROT_NONE makes any read of the mapping fault, so a library that looked at one byte would
    // crash the test. MAP_NORESERVE avoids reserving swap for it. The size is 2^31 = 2147483648,
    // one more than the message allows.
    void* unreadable = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    const uint8_t* bytes = static_cast<const uint8_t*>(unreadable);
    vantrel_request* request = vantrel_request_new(VANTREL_INSPECT);
    vantrel_request_image(request, "big.bin", bytes, size);
    vantrel_result* result = vantrel_run(request);
    EXPECT_EQ(vantrel_result_status(result), VANTREL_USAGE);
    EXPECT_STREQ(vantrel_result_message(result),
                 "big.bin: it has 2147483648 bytes; a download image has at most 2147483647");
    vantrel_result_free(result);
    vantrel_request_free(request);
    munmap(unreadable, size);
}

TEST(VantrelLibrary, TheOptionTableIsTheCommandLines) {
    const size_t count = vantrel_option_count();
    ASSERT_GT(count, 0u);
    // Without this flag a table that lacked --app1-addr would pass, as the checks on that option
    // sit inside the if.
    bool seen_address = false;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = vantrel_option_name(i);
        EXPECT_EQ(name.rfind("--", 0), 0u) << name;
        if (name == "--app1-addr") {
            seen_address = true;
            EXPECT_STREQ(vantrel_option_value(i), "address");
            // One bit for each command, at the position of its enum value: pack, verify and edit
            // take this option and no other command does.
            EXPECT_EQ(vantrel_option_commands(i), (1u << VANTREL_PACK) | (1u << VANTREL_VERIFY) | (1u << VANTREL_EDIT));
            EXPECT_STREQ(vantrel_option_field(i), "APP1 address");
        }
        if (name == "--app1-format") {
            EXPECT_STREQ(vantrel_option_choices(i), "auto raw elf ihex srec");
        }
        if (name == "--format") {
            EXPECT_STREQ(vantrel_option_choices(i), "bin ihex srec");
        }
        if (name == "--image-format") {
            EXPECT_STREQ(vantrel_option_choices(i), "bin ihex srec auto");
        }
    }
    EXPECT_TRUE(seen_address);
    // Index `count` is one past the end: the calls must answer with an empty string and 0 instead
    // of reading beyond the table.
    EXPECT_STREQ(vantrel_option_name(count), "");
    EXPECT_EQ(vantrel_option_commands(count), 0u);
}

}  // namespace

}  // namespace vantrel
