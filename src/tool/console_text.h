// Every GBK console text of the packer, in one place: each is written here as
// escaped GBK bytes (code page 936) under its UTF-8 reading.
#pragma once

namespace vantrel {

// The file's own encoding never matters: the bytes below are plain escapes.
// The UTF-8 comment above each line is what a GBK console shows.

// "总有%d个命令行参数\n"  (the number of command-line arguments, the program name included)
inline constexpr char kArgumentCountLine[] = "\xd7\xdc\xd3\xd0%d\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd\n";

// "可 执 行文 件 名:%s\n"  (the executable's name)
inline constexpr char kExecutableNameLine[] = "\xbf\xc9 \xd6\xb4 \xd0\xd0\xce\xc4 \xbc\xfe \xc3\xfb:%s\n";

// "第一个命令行参数[bootloader program ]:%s\n"
inline constexpr char kEchoFirst[] = "\xb5\xda\xd2\xbb\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[bootloader program ]:%s\n";

// "第二个命令行参数[APP1 program]:%s\n"
inline constexpr char kEchoSecond[] = "\xb5\xda\xb6\xfe\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[APP1 program]:%s\n";

// "第三个命令行参数[load_addr: sector align]:%s\n"
inline constexpr char kEchoThird[] = "\xb5\xda\xc8\xfd\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[load_addr: sector align]:%s\n";

// "第四个命令行参数[1:active,0:invalid]:%s\n"
inline constexpr char kEchoFourth[] = "\xb5\xda\xcb\xc4\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[1:active,0:invalid]:%s\n";

// "第五个命令行参数[APP2 program]:%s\n"
inline constexpr char kEchoFifth[] = "\xb5\xda\xce\xe5\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[APP2 program]:%s\n";

// "第六个命令行参数[load_addr: sector align]:%s\n"
inline constexpr char kEchoSixth[] = "\xb5\xda\xc1\xf9\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[load_addr: sector align]:%s\n";

// "第七个命令行参数[1:active,0:invalid]:%s\n"
inline constexpr char kEchoSeventh[] = "\xb5\xda\xc6\xdf\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[1:active,0:invalid]:%s\n";

// "第八个命令行参数[生成的最终bin]:%s\n"  (the final bin to generate)
inline constexpr char kEchoEighth[] = "\xb5\xda\xb0\xcb\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[\xc9\xfa\xb3\xc9\xb5\xc4\xd7\xee\xd6\xd5" "bin]:%s\n";

// "第九个命令行参数[是否跑两个程序]:%s\n"  (whether to run two programs)
inline constexpr char kEchoNinth[] = "\xb5\xda\xbe\xc5\xb8\xf6\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd[\xca\xc7\xb7\xf1\xc5\xdc\xc1\xbd\xb8\xf6\xb3\xcc\xd0\xf2]:%s\n";

// "需要填充%d个sector\n"  (the number of sectors to fill)
inline constexpr char kFillSectorsLine[] = "\xd0\xe8\xd2\xaa\xcc\xee\xb3\xe4%d\xb8\xf6sector\n";

// "laod_addr1@xip程序加载域地址非法，请核对后再操作!!!\n"  (the program's load address is illegal, check it and try again)
inline constexpr char kApp1AddressRejected[] = "laod_addr1@xip\xb3\xcc\xd0\xf2\xbc\xd3\xd4\xd8\xd3\xf2\xb5\xd8\xd6\xb7\xb7\xc7\xb7\xa8\xa3\xac\xc7\xeb\xba\xcb\xb6\xd4\xba\xf3\xd4\xd9\xb2\xd9\xd7\xf7!!!\n";

// "laod_addr2@xip程序加载域地址非法，请核对后再操作!!!\n"
inline constexpr char kApp2AddressRejected[] = "laod_addr2@xip\xb3\xcc\xd0\xf2\xbc\xd3\xd4\xd8\xd3\xf2\xb5\xd8\xd6\xb7\xb7\xc7\xb7\xa8\xa3\xac\xc7\xeb\xba\xcb\xb6\xd4\xba\xf3\xd4\xd9\xb2\xd9\xd7\xf7!!!\n";

// "laod_addr32@xip程序加载域地址非法，请核对后再操作!!!\n"
inline constexpr char kThirdAddressRejected[] = "laod_addr32@xip\xb3\xcc\xd0\xf2\xbc\xd3\xd4\xd8\xd3\xf2\xb5\xd8\xd6\xb7\xb7\xc7\xb7\xa8\xa3\xac\xc7\xeb\xba\xcb\xb6\xd4\xba\xf3\xd4\xd9\xb2\xd9\xd7\xf7!!!\n";

// The echo labels, one per argument 1 to 12. There are nine label texts for
// twelve arguments: arguments 8 to 10 repeat the labels of 5 to 7, and
// arguments 11 and 12 take the eighth and ninth.
inline constexpr const char* kEchoLabels[12] = {
    kEchoFirst, kEchoSecond, kEchoThird, kEchoFourth, kEchoFifth, kEchoSixth,
    kEchoSeventh, kEchoFifth, kEchoSixth, kEchoSeventh, kEchoEighth, kEchoNinth,
};

// The ASCII texts of the run, in the order they can appear.
inline constexpr char kSrc1Line[] = "src1=%s\n";
inline constexpr char kSrc2Line[] = "src2=%s\n";
inline constexpr char kSrc3Line[] = "src3=%s\n";
inline constexpr char kSrc4Line[] = "src4=%s\n";
inline constexpr char kDesLine[] = "des=%s\n";
inline constexpr char kLoadAddr1Line[] = "laod_addr1=0x%08x\n";
inline constexpr char kLoadAddr2Line[] = "laod_addr2=0x%08x\n";
inline constexpr char kLoadAddr3Line[] = "laod_addr3=0x%08x\n";
inline constexpr char kStatus1Line[] = "status1=%d\n";
inline constexpr char kStatus2Line[] = "status2=%d\n";
inline constexpr char kStatus3Line[] = "status3=%d\n";
inline constexpr char kAllSizeLine[] = "all_size:%d\n";
inline constexpr char kMallocFailed[] = "malloc memory fail !\n";
inline constexpr char kProgressLine[] = "1\n";
inline constexpr char kApp1ChecksumLine[] = "\ncrc:%x len:%d\n";
inline constexpr char kSuccessLine[] = "updata file success !\n";

}  // namespace vantrel
