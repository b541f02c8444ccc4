// The GBK console texts pinned against their readable UTF-8 form: one wrong
// escape byte would print a different character on the user's console.
#include "tool/console_text.h"

#include <gtest/gtest.h>

#include "gbk.h"

namespace vantrel {

namespace {

// Converts readable UTF-8 text with gbk() and compares the result with the byte strings the tool
// prints. The whole format string is compared, including its %d or %s and the newline, so a lost
// placeholder fails as well as a wrong character. A second test checks which label stands at which
// place in kEchoLabels.
struct Pinned {
    const char* bytes;
    const char* utf8;
};

TEST(ConsoleText, GbkTextsMatchTheirUtf8Reading) {
    const Pinned texts[] = {
        {kArgumentCountLine, "总有%d个命令行参数\n"},
        {kExecutableNameLine, "可 执 行文 件 名:%s\n"},
        {kEchoFirst, "第一个命令行参数[bootloader program ]:%s\n"},
        {kEchoSecond, "第二个命令行参数[APP1 program]:%s\n"},
        {kEchoThird, "第三个命令行参数[load_addr: sector align]:%s\n"},
        {kEchoFourth, "第四个命令行参数[1:active,0:invalid]:%s\n"},
        {kEchoFifth, "第五个命令行参数[APP2 program]:%s\n"},
        {kEchoSixth, "第六个命令行参数[load_addr: sector align]:%s\n"},
        {kEchoSeventh, "第七个命令行参数[1:active,0:invalid]:%s\n"},
        {kEchoEighth, "第八个命令行参数[生成的最终bin]:%s\n"},
        {kEchoNinth, "第九个命令行参数[是否跑两个程序]:%s\n"},
        {kFillSectorsLine, "需要填充%d个sector\n"},
        {kApp1AddressRejected, "laod_addr1@xip程序加载域地址非法，请核对后再操作!!!\n"},
        {kApp2AddressRejected, "laod_addr2@xip程序加载域地址非法，请核对后再操作!!!\n"},
        {kThirdAddressRejected, "laod_addr32@xip程序加载域地址非法，请核对后再操作!!!\n"},
    };
    // The failure message shows the UTF-8 form, since the GBK bytes would be unreadable on a UTF-8
    // terminal.
    for (const Pinned& t : texts) EXPECT_EQ(std::string(t.bytes), gbk(t.utf8)) << t.utf8;
}

TEST(ConsoleText, ArgumentsEightToTenRepeatTheLabelsOfFiveToSeven) {
    // Indexes start at zero, so entry 7 belongs to argument eight. The numbers in the texts
    // therefore fall behind the positions: entry 10, argument eleven, carries the text that calls
    // itself the eighth.
    EXPECT_EQ(kEchoLabels[7], kEchoLabels[4]);
    EXPECT_EQ(kEchoLabels[8], kEchoLabels[5]);
    EXPECT_EQ(kEchoLabels[9], kEchoLabels[6]);
    EXPECT_EQ(std::string(kEchoLabels[10]), gbk("第八个命令行参数[生成的最终bin]:%s\n"));
    EXPECT_EQ(std::string(kEchoLabels[11]), gbk("第九个命令行参数[是否跑两个程序]:%s\n"));
}

}  // namespace

}  // namespace vantrel
