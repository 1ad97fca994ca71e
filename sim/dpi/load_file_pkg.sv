// Loading a load file, as bin2load writes it, into a memory through DPI-C,
// and writing a memory back as one: for Verilator and any SystemVerilog
// simulator with DPI-C. Compile this package with your design and link the
// library libload_file_dpi.so (Verilator: name it on the command line):
//
//   import load_file_pkg::*;
//   logic [31:0] ram [0:65535];
//   initial begin
//     load_file_read32("firmware.mem", ram, 32'h20000000);  // stops at a bad line
//     ...
//     load_file_write32("dump.mem", ram, 32'h20000000, 32'h2000FFFF, 32'h20000000);
//   end
//
// One set of functions per element width: 8, 16, 32, 64, 128, 256 and 512
// bits. A memory takes the bytes of the load file that its elements' byte
// addresses give them (see the loaders' documentation): one as wide as the
// file takes each record as its word. `base` is the load-file word address
// of the memory's lowest element. load_file_read_partN fills a memory that
// is one part of the address space: a ROM or a RAM, or with `lanes` L and
// `lane` k one of L interleaved lanes or banks; it takes the bytes that
// fall in it and passes the others over, where load_file_readN refuses a
// record outside the memory. load_file_writeN dumps at the file width
// `width` (16, 32 or 64), the element's own for 16, 32 and 64; `first` and
// `last` are word addresses at that width. The file is read as load2bin
// reads it; a record outside the memory, a value of another width than the
// first record's, a part no byte falls in, a file that cannot be read or
// written each stop the simulation with $fatal and one message naming the
// file and line. A dump leaves out the words whose every bit is unknown
// (never written) and writes a word with some bits unknown with 0 for them,
// with one warning; in Verilator, which has two states, every word is known.
package load_file_pkg;
    // The byte order in which elements take the bytes of the Intel HEX and
    // S-record files loaded after it: "little" (least significant first,
    // the default) or "big". An ELF file states its own.
    import "DPI-C" context function void load_file_byte_order(input string order);
    import "DPI-C" context function void load_file_read8(
        input string file_name, inout logic [7:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part8(
        input string file_name, inout logic [7:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read16(
        input string file_name, inout logic [15:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part16(
        input string file_name, inout logic [15:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read32(
        input string file_name, inout logic [31:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part32(
        input string file_name, inout logic [31:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read64(
        input string file_name, inout logic [63:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part64(
        input string file_name, inout logic [63:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read128(
        input string file_name, inout logic [127:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part128(
        input string file_name, inout logic [127:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read256(
        input string file_name, inout logic [255:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part256(
        input string file_name, inout logic [255:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_read512(
        input string file_name, inout logic [511:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read_part512(
        input string file_name, inout logic [511:0] memory[], input logic [31:0] base,
        input logic [31:0] lane = 0, input logic [31:0] lanes = 1);
    import "DPI-C" context function void load_file_write8(
        input string file_name, input logic [7:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base,
        input logic [31:0] width);
    import "DPI-C" context function void load_file_write16(
        input string file_name, input logic [15:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);
    import "DPI-C" context function void load_file_write32(
        input string file_name, input logic [31:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);
    import "DPI-C" context function void load_file_write64(
        input string file_name, input logic [63:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);
    import "DPI-C" context function void load_file_write128(
        input string file_name, input logic [127:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base,
        input logic [31:0] width);
    import "DPI-C" context function void load_file_write256(
        input string file_name, input logic [255:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base,
        input logic [31:0] width);
    import "DPI-C" context function void load_file_write512(
        input string file_name, input logic [511:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base,
        input logic [31:0] width);

    // What the library calls to stop the simulation, or to warn.
    export "DPI-C" function load_file_fail;
    export "DPI-C" function load_file_warn;

    function void load_file_fail(input string message);
        $fatal(1, "%s", message);
    endfunction

    function void load_file_warn(input string message);
        $warning("%s", message);
    endfunction
endpackage
