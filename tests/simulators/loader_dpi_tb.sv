// Loads +load=FILE into a memory of DEPTH words of WIDTH bits at word
// address BASE through load_file_pkg and dumps the whole memory into
// +dump=FILE. +first= and +last= (hex) replace the range dumped.
module loader_dpi_tb;
    import load_file_pkg::*;
    parameter int WIDTH = 32;
    parameter int DEPTH = 4096;
    parameter bit [31:0] BASE = 0;
    logic [WIDTH-1:0] memory[0:DEPTH-1];
    string load_name, dump_name;
    logic [31:0] first = BASE, last = BASE + DEPTH - 1;

    initial begin
        if ($value$plusargs("first=%h", first)) ;
        if ($value$plusargs("last=%h", last)) ;
        if ($value$plusargs("load=%s", load_name)) begin
            if (WIDTH == 16) load_file_read16(load_name, memory, BASE);
            else if (WIDTH == 32) load_file_read32(load_name, memory, BASE);
            else load_file_read64(load_name, memory, BASE);
        end
        if ($value$plusargs("dump=%s", dump_name)) begin
            if (WIDTH == 16) load_file_write16(dump_name, memory, first, last, BASE);
            else if (WIDTH == 32) load_file_write32(dump_name, memory, first, last, BASE);
            else load_file_write64(dump_name, memory, first, last, BASE);
        end
        $finish;
    end
endmodule
