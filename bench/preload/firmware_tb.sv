// One preload of a memory of WIDTH-bit elements (32 or 8) holding an image
// of BYTES bytes, from the file +file=FILE: a load file or firmware, which
// the loader tells apart. VPI ($load_file_read) by default, DPI-C
// (load_file_pkg) with DPI defined. The element at +probe=INDEX and the
// last are shown, so that no simulator can leave the memory out.
module firmware_tb;
    parameter BYTES = 1048576;
    parameter WIDTH = 32;
    localparam DEPTH = BYTES / (WIDTH / 8);
    reg [WIDTH-1:0] memory[0:DEPTH-1];
    reg [8*1024-1:0] file_name;
`ifdef DPI
    string name;
`endif
    integer probe;

    initial begin
        if (!$value$plusargs("file=%s", file_name)) file_name = 0;
        if (!$value$plusargs("probe=%d", probe)) probe = 0;
`ifdef DPI
        name = string'(file_name);
        if (WIDTH == 32) load_file_pkg::load_file_read32(name, memory, 0);
        else load_file_pkg::load_file_read8(name, memory, 0);
`else
        $load_file_read(file_name, memory);
`endif
        $display("%h %h", memory[probe], memory[DEPTH-1]);
        $finish;
    end
endmodule
