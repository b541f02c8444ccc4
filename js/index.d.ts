// vantrel-image: libvantrel's calls over bytes in memory.

/** Bytes as every call takes them. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;
/** Bytes with the name messages and reports give them ("app1.bin"). */
export interface NamedBytes {
  name: string;
  data: Bytes;
}
/** What pack and verify take as an input. */
export type Input = Bytes | NamedBytes | PackedImage;
/** An address, a status or a size: a number (an address is written as
 * "0x..." for the option reader), or text as the command line takes it ("4M"). */
export type NumberOption = number | bigint | string;
/** An input's format: "auto", "raw", "elf", "ihex" or "srec". */
export type Format = "auto" | "raw" | "elf" | "ihex" | "srec" | (string & {});

/** A refusal: vantrel_image's message (without "vantrel_image: error: ") and
 * the status it ends with for the same request (1 refused, 2 a mistake in the
 * request or bytes that cannot be read as an image). */
export class VantrelError extends Error {
  readonly status: number;
  constructor(message: string, status: number);
}

/** The inputs and options of `vantrel_image pack` and `verify`: each key is
 * an option (app1Address is --app1-addr). */
export interface InputOptions {
  boot2: Input;
  app1: Input;
  app2?: Input;
  third?: Input;
  boot2Format?: Format;
  app1Address?: NumberOption;
  app1Status?: NumberOption;
  app1Format?: Format;
  app2Address?: NumberOption;
  app2Status?: NumberOption;
  app2Format?: Format;
  thirdAddress?: NumberOption;
  thirdFormat?: Format;
}

export interface PackOptions extends InputOptions {
  flashSize?: NumberOption;
  padTo?: NumberOption;
  /** Only names the image in the report: "flash.bin" when not given. */
  output?: string;
}

export interface VerifyOptions extends InputOptions {
  /** The name of the image checked, in messages ("image" when not given). */
  name?: string;
}

export interface RecordOptions {
  /** The address of the image's first byte: 0x11000000 when not given. */
  base?: NumberOption;
  /** Leaves out runs of erased (0xFF) bytes. */
  omitErased?: boolean;
}

/** The JSON reports are vantrel_image's --json objects, parsed. */
export type Report = { [key: string]: any };

/** An image pack built. */
export class PackedImage {
  /** The image's bytes. */
  readonly data: Uint8Array;
  /** What `vantrel_image pack --json` prints. */
  readonly report: Report;
  /** The map `vantrel_image pack` prints without --json. */
  readonly map: string;
  readonly warnings: string[];
  /** The image as Intel HEX: the bytes `vantrel_image pack -o flash.hex` writes. */
  toIhex(options?: RecordOptions): Promise<Uint8Array>;
  /** The image as S-records: the bytes `vantrel_image pack -o flash.srec` writes. */
  toSrec(options?: RecordOptions): Promise<Uint8Array>;
}

/** What `vantrel_image info` tells of an image. */
export interface Inspection {
  /** 0 a valid image, 1 an image with problems. */
  status: number;
  valid: boolean;
  /** The line info ends with when the image is not valid, else "". */
  verdict: string;
  warnings: string[];
  /** info --json. */
  report: Report;
  /** info's report. */
  text: string;
  /** info --svg's map. */
  svg: string;
}

export interface Unpacked extends Inspection {
  /** The files `vantrel_image unpack` writes, in its order ("boot2.bin", "app1.bin", ...). */
  parts: { [name: string]: Uint8Array };
}

/** What `vantrel_image diff` or `verify` tells. */
export interface Comparison {
  /** 0 the images match, 1 they differ. */
  status: number;
  matches: boolean;
  /** verify's verdict when the image is not the one the inputs give, else "". */
  verdict: string;
  /** --json's report. */
  report: Report;
  /** The report without --json. */
  text: string;
}

export interface InspectOptions {
  /** The address of byte 0, for an image given as Intel HEX or S-records. */
  base?: NumberOption;
  /** The image's name in messages ("image" when not given). */
  name?: string;
}

/** Packs the image `vantrel_image pack` packs from the same inputs and options. */
export function pack(options: PackOptions): Promise<PackedImage>;
/** Inspects an image (its bytes, Intel HEX or S-records) as `vantrel_image info` does. */
export function inspect(data: Input, options?: InspectOptions): Promise<Inspection>;
/** The files `vantrel_image unpack` writes, with info's report. */
export function unpack(data: Input, options?: InspectOptions): Promise<Unpacked>;
/** Compares two images as `vantrel_image diff A B` does. */
export function diff(a: Input, b: Input, options?: { names?: [string, string] }): Promise<Comparison>;
/** Checks that `image` is the image these inputs give, as `vantrel_image verify` does. */
export function verify(image: Input, options: VerifyOptions): Promise<Comparison>;
/** An image (its bytes, Intel HEX or S-records) in another of those forms. */
export function convert(data: Input, options: RecordOptions & { format: "bin" | "ihex" | "srec" }): Promise<Uint8Array>;
/** The version of the libvantrel inside the package ("1.1.0"). */
export function libraryVersion(): Promise<string>;
