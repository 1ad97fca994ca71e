// One preload of a memory of DEPTH 32-bit words, chosen by a define: MODEL
// (the example model), VPI ($load_file_read), DPI (load_file_pkg),
// READMEMH ($readmemh on one value a line), STORE (a loop that stores as
// many words without reading anything). +file=FILE names the file; the
// words at +probe=INDEX and at the top are shown, so that no simulator can
// leave the memory out.
module preload_tb;
    parameter DEPTH = 262144;
    reg [8*1024-1:0] file_name;
    integer probe, i;
`ifdef MODEL
    load_file_memory #(.WIDTH(32), .DEPTH(DEPTH)) memory ();
`define WORDS memory.words
`else
    reg [31:0] words[0:DEPTH-1];
`define WORDS words
`endif

    initial begin
        if (!$value$plusargs("file=%s", file_name)) file_name = 0;
        if (!$value$plusargs("probe=%d", probe)) probe = 0;
`ifdef MODEL
        memory.load(file_name);
`elsif VPI
        $load_file_read(file_name, words);
`elsif DPI
        load_file_pkg::load_file_read32(file_name, words, 0);
`elsif READMEMH
        $readmemh(file_name, words);
`else
        for (i = 0; i < DEPTH; i = i + 1) words[i] = i * 32'h9E3779B9 + probe;
`endif
        $display("%h %h", `WORDS[probe], `WORDS[DEPTH-1]);
        $finish;
    end
endmodule
