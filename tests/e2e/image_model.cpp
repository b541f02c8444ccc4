// An independent model of the packer for the end-to-end tests: from the
// command line and the input files it derives the console bytes, the exit
// status and the image, written plainly from the rules rather than the code.
#include "e2e/image_model.h"

#include <cstdio>

#include "gbk.h"

namespace vantrel {

namespace {

// The pattern must hold one conversion for a long long, such as %lld. Text past 63 characters
// would be cut.
std::string format(const char* pattern, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string hex8(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", v);
    return buffer;
}

// Takes the low byte as a signed value: 0x7F stays 127, 0x80 becomes -128, 0xFF becomes -1 and
// 0x100 becomes 0.
int8_t as_status(uint32_t v) {
    const int low = static_cast<int>(v & 0xFF);
    return static_cast<int8_t>(low > 127 ? low - 256 : low);
}

// Overwrites four bytes that must already exist; the string is never grown here.
void put_le32(std::string& bytes, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Rounds up: 0 bytes take no sector, 1 and 4096 take one, 4097 takes two.
uint64_t sectors(uint64_t size) { return (size + 4095) / 4096; }

const std::string kReject = gbk("xip程序加载域地址非法，请核对后再操作!!!\n");

}  // namespace

// Every number is read as hexadecimal, prefix or not, so "12" gives 18. Other characters are
// skipped rather than ending the number ("-1" gives 1), and digits beyond eight push the top ones
// out of the 32 bits.
uint32_t model_atoi(const std::string& text) {
    uint32_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both characters of the prefix are dropped wherever it stands: "10x2" gives 0x12, not
        // 0x102.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= 0) value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Bit by bit, without a table: reflected 0xEDB88320, no inversion.
uint32_t model_crc(const std::string& bytes, size_t offset, size_t length) {
    // With a zero start, an empty range or one of zero bytes gives 0.
    uint32_t crc = 0;
    for (size_t i = offset; i < offset + length; ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

uint32_t le32_at(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    // The cast to uint8_t keeps a byte above 0x7F from being sign-extended over the bytes already
    // gathered.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[offset + k]);
    return v;
}

ModelResult model_pack(const std::vector<std::string>& args, const Files& files) {
    ModelResult r;
    std::string& out = r.console;
    out += gbk("总有") + std::to_string(args.size() + 1) + gbk("个命令行参数\n");
    if (args.size() < 12) {
        r.usage = true;
        r.status = 255;
        return r;
    }
    static const char* const labels[12] = {
        "第一个命令行参数[bootloader program ]:", "第二个命令行参数[APP1 program]:",
        "第三个命令行参数[load_addr: sector align]:", "第四个命令行参数[1:active,0:invalid]:",
        "第五个命令行参数[APP2 program]:", "第六个命令行参数[load_addr: sector align]:",
        "第七个命令行参数[1:active,0:invalid]:", "第五个命令行参数[APP2 program]:",
        "第六个命令行参数[load_addr: sector align]:", "第七个命令行参数[1:active,0:invalid]:",
        "第八个命令行参数[生成的最终bin]:", "第九个命令行参数[是否跑两个程序]:",
    };
    out += gbk("可 执 行文 件 名:") + "<tool>\n";
    for (int i = 0; i < 12; ++i) out += gbk(labels[i]) + args[i] + "\n";

    const std::string &src1 = args[0], &src2 = args[1], &src3 = args[4], &src4 = args[7], &des = args[10];
    const uint32_t a1 = model_atoi(args[2]), a2 = model_atoi(args[5]), a3 = model_atoi(args[8]);
    const int8_t s1 = as_status(model_atoi(args[3])), s2 = as_status(model_atoi(args[6])),
                 s3 = as_status(model_atoi(args[9]));
    // Only the low byte decides, so "100" (0x100) means one program.
    const bool two = (model_atoi(args[11]) & 0xFF) != 0;
    out += "src1=" + src1 + "\nsrc2=" + src2 + "\nsrc3=" + src3 + "\nsrc4=" + src4 + "\ndes=" + des + "\n";
    out += "laod_addr1=0x" + hex8(a1) + "\nlaod_addr2=0x" + hex8(a2) + "\nlaod_addr3=0x" + hex8(a3) + "\n";
    out += "status1=" + std::to_string(s1) + "\nstatus2=" + std::to_string(s2) + "\nstatus3=" +
           std::to_string(s3) + "\n";

    // A missing file counts as 0 bytes here, so the address checks and the first all_size line
    // come before the read loop reports it.
    auto size_of = [&](const std::string& name) -> uint64_t {
        auto it = files.find(name);
        return it == files.end() ? 0 : it->second.size();
    };
    const uint64_t size0 = size_of(src1), size1 = size_of(src2);
    const uint64_t size2 = two ? size_of(src3) : 0, size3 = two ? size_of(src4) : 0;
    auto xip = [](uint32_t a) { return a > 0x10FFFFFFu; };
    // `out` refers to r.console, so the returned copy of `r` already holds the refusal line.
    auto reject = [&](const char* which) {
        out += std::string("laod_addr") + which + "@" + kReject;
        r.status = 255;
        return r;
    };

    if (xip(a1) && a1 != 0x11003000u) return reject("1");
    const uint64_t sec1 = sectors(size1);
    uint64_t fill = 0, sec2 = 0, fill1 = 0, sec3 = 0;
    if (two) {
        if (xip(a2)) {
            // The bound is tested first so that the unsigned subtraction below cannot wrap. With
            // 20000 bytes in src2, sec1 is 5 and the earliest address is 0x11008000; a2 =
            // 0x11010000 then leaves 13 - 5 = 8 sectors to fill.
            if (a2 < 0x11003000ull + 4096 * sec1 || a2 % 4096 != 0) return reject("2");
            fill = (a2 - 0x11003000ull) / 4096 - sec1;
            out += gbk("需要填充") + std::to_string(fill) + gbk("个sector\n");
        }
        sec2 = sectors(size2);
        if (xip(a3)) {
            if (a3 < 0x11003000ull + 4096 * (sec1 + fill + sec2) || a3 % 4096 != 0) return reject("32");
            fill1 = (a3 - 0x11003000ull) / 4096 - (sec1 + fill + sec2);
            out += gbk("需要填充") + std::to_string(fill1) + gbk("个sector\n");
        }
        sec3 = sectors(size3);
    }
    // Continuing that example with 10000 bytes in src3, 5000 in src4 and a3 = 0x11020000: 5 + 8 +
    // 3 + 13 + 2 = 31 sectors, so 0x22000 bytes.
    const uint64_t all = 0x3000 + 4096 * (sec1 + fill + sec2 + fill1 + sec3);
    out += format("all_size:%lld\n", static_cast<long long>(all));

    const uint64_t off2 = 0x3000 + 4096 * (sec1 + fill), off3 = 0x3000 + 4096 * (sec1 + fill + sec2 + fill1);
    // Fill sectors and the unused end of a file's last sector keep this 0xFF.
    std::string image(all, '\xff');
    // The reads, with the progress lines around them.
    struct Read {
        const std::string* name;
        uint64_t offset, size;
    };
    const Read reads[] = {{&src1, 0, size0}, {&src2, 0x3000, size1}, {&src3, off2, size2}, {&src4, off3, size3}};
    const char* const before[] = {"1\n", "1\n", "1\n1\n", "1\n"};
    for (int i = 0; i < (two ? 4 : 2); ++i) {
        // Printed before the lookup, so a missing file's progress lines still appear ahead of its
        // error.
        out += before[i];
        auto it = files.find(*reads[i].name);
        if (it == files.end()) {
            out += "\nCan not open the path: " + *reads[i].name + " \n";
            r.status = 255;
            return r;
        }
        image.replace(reads[i].offset, reads[i].size, it->second);
    }
    if (!two) out += "1\n";
    out += format("all_size:%lld\n", static_cast<long long>(all));

    // Reverses each whole 4-byte word; a remainder of 1 to 3 bytes stays as it is. 01 02 03 04 05
    // becomes 04 03 02 01 05.
    auto reverse = [&](uint64_t offset, uint64_t size) {
        for (uint64_t w = 0; w + 4 <= size; w += 4) {
            std::swap(image[offset + w], image[offset + w + 3]);
            std::swap(image[offset + w + 1], image[offset + w + 2]);
        }
    };
    // Must come before the checksums, which cover the bytes as stored. The image from src4 is
    // never reversed, whatever a3 is.
    if (xip(a1)) reverse(0x3000, size1);
    if (two && xip(a2)) reverse(off2, size2);

    const uint32_t crc1 = model_crc(image, 0x3000, size1);
    char crc_line[64];
    std::snprintf(crc_line, sizeof crc_line, "\ncrc:%x len:%d\n", crc1, static_cast<int>(size1));
    out += crc_line;

    std::string record(256, '\0');
    // Fills the 48-byte entry `n`; bytes it does not set stay zero, as does the whole second entry
    // in one-program mode.
    auto entry = [&](size_t n, int8_t status, uint32_t addr, uint32_t check, uint64_t offset, uint64_t length) {
        const size_t e = 48 * n;
        put_le32(record, e + 0, status != 0 ? 1 : 0);
        // The comparison is signed: status 2 at an XIP address gives 0x8000, while 0xFF, now -1,
        // gives 0 here though the field before it is 1.
        put_le32(record, e + 4, xip(addr) && status > 1 ? 0x8000 : 0);
        put_le32(record, e + 8, check);
        put_le32(record, e + 12, static_cast<uint32_t>(offset));
        put_le32(record, e + 16, static_cast<uint32_t>(length));
        put_le32(record, e + 32, addr);
    };
    entry(0, s1, a1, crc1, 0x3000, size1);
    if (two) entry(1, s2, a2, model_crc(image, off2, size2), off2, size2);
    // Covers both entries, so it has to follow them.
    put_le32(record, 240, model_crc(record, 0, 240));
    image.replace(0x2000, 256, record);

    out += "updata file success !\n";
    r.writes_image = true;
    r.image = image;
    r.status = 0;
    return r;
}

}  // namespace vantrel
