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
// One pair of functions per word width, as a memory's words are 16, 32 or
// 64 bits. `base` is the load-file word address of the memory's lowest
// element; `first` and `last` are load-file word addresses. The file is read
// as load2bin reads it; a record outside the memory, a value of another
// width, a file that cannot be read or written each stop the simulation
// with $fatal and one message naming the file and line. A dump leaves out
// the words whose every bit is unknown (never written) and writes a word
// with some bits unknown with 0 for them, with one warning; in Verilator,
// which has two states, every word is known.
package load_file_pkg;
    import "DPI-C" context function void load_file_read16(
        input string file_name, inout logic [15:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read32(
        input string file_name, inout logic [31:0] memory[], input logic [31:0] base);
    import "DPI-C" context function void load_file_read64(
        input string file_name, inout logic [63:0] memory[], input logic [31:0] base);

    import "DPI-C" context function void load_file_write16(
        input string file_name, input logic [15:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);
    import "DPI-C" context function void load_file_write32(
        input string file_name, input logic [31:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);
    import "DPI-C" context function void load_file_write64(
        input string file_name, input logic [63:0] memory[],
        input logic [31:0] first, input logic [31:0] last, input logic [31:0] base);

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
