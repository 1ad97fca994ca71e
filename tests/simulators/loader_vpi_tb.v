// Loads +load=FILE into a memory of DEPTH words of WIDTH bits at word
// address BASE with $load_file_read and dumps the whole memory into
// +dump=FILE with $load_file_write; with +partly, first makes word 1 partly
// unknown and word 2 wholly unknown. +base=, +first= and +last= (hex, up to
// 64 bits) replace the base and the range dumped, +xbase makes the base x.
module loader_vpi_tb;
    parameter WIDTH = 32;
    parameter DEPTH = 4096;
    parameter [31:0] BASE = 0;
    reg [WIDTH-1:0] memory[0:DEPTH-1];
    reg [8*1024-1:0] load_name, dump_name;
    reg [63:0] base, first, last;

    initial begin
        base = BASE;
        if ($value$plusargs("base=%h", base)) ;
        if ($test$plusargs("xbase")) base = 64'bx;
        first = base;
        last = base + DEPTH - 1;
        if ($value$plusargs("first=%h", first)) ;
        if ($value$plusargs("last=%h", last)) ;
        if ($value$plusargs("load=%s", load_name)) $load_file_read(load_name, memory, base);
        if ($test$plusargs("partly")) begin
            memory[1][3:0] = 4'bx01z;
            memory[2] = {WIDTH{1'bx}};
        end
        if ($value$plusargs("dump=%s", dump_name))
            $load_file_write(dump_name, memory, first, last, base);
        $finish;
    end
endmodule
