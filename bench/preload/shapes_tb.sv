// One preload of a memory of another shape than the load file's words,
// chosen by a define, for an image of BYTES bytes:
//   BYTES_VPI, BYTES_READMEMH: 8-bit elements, from a 32-bit load file
//     ($load_file_read) or a byte a line ($readmemh);
//   LANES_VPI, LANES_READMEMH: four 8-bit lanes of 32-bit words, from one
//     32-bit load file ($load_file_read_part) or four files of a byte a line;
//   WIDE_DPI, WIDE_READMEMH: 128-bit elements, from a 64-bit load file
//     (load_file_read128) or 32 digits a line.
// +file=FILE names the file (for four files, FILE0 to FILE3); an element
// at +probe=INDEX and the last are shown, so that no simulator can leave
// the memory out.
module shapes_tb;
    parameter BYTES = 1048576;
    reg [8*1024-1:0] file_name;
    integer probe;
`ifdef WIDE_DPI
`define WIDE
`elsif WIDE_READMEMH
`define WIDE
`endif
`ifdef WIDE
    logic [127:0] memory[0:BYTES/16-1];
`elsif LANES_VPI
`define LANES
`elsif LANES_READMEMH
`define LANES
`endif
`ifdef LANES
    reg [7:0] lane0[0:BYTES/4-1], lane1[0:BYTES/4-1], lane2[0:BYTES/4-1], lane3[0:BYTES/4-1];
`elsif WIDE
`else
    reg [7:0] memory[0:BYTES-1];
`endif

    initial begin
        if (!$value$plusargs("file=%s", file_name)) file_name = 0;
        if (!$value$plusargs("probe=%d", probe)) probe = 0;
`ifdef BYTES_VPI
        $load_file_read(file_name, memory);
`elsif BYTES_READMEMH
        $readmemh(file_name, memory);
`elsif LANES_VPI
        $load_file_read_part(file_name, lane0, 0, 0, 4);
        $load_file_read_part(file_name, lane1, 0, 1, 4);
        $load_file_read_part(file_name, lane2, 0, 2, 4);
        $load_file_read_part(file_name, lane3, 0, 3, 4);
`elsif LANES_READMEMH
        $readmemh({file_name, "0"}, lane0);
        $readmemh({file_name, "1"}, lane1);
        $readmemh({file_name, "2"}, lane2);
        $readmemh({file_name, "3"}, lane3);
`elsif WIDE_DPI
        load_file_pkg::load_file_read128(file_name, memory, 0);
`else
        $readmemh(file_name, memory);
`endif
`ifdef LANES
        $display("%h %h", lane0[probe], lane3[BYTES/4-1]);
`elsif WIDE
        $display("%h %h", memory[probe], memory[BYTES/16-1]);
`else
        $display("%h %h", memory[probe], memory[BYTES-1]);
`endif
        $finish;
    end
endmodule
