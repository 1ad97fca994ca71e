// Loads +load=FILE into a memory of DEPTH words of WIDTH bits at word
// address BASE with $load_file_read and dumps the whole memory into
// +dump=FILE with $load_file_write; with +partly, first makes word 1 partly
// unknown and word 2 wholly unknown.
module loader_vpi_tb;
    parameter WIDTH = 32;
    parameter DEPTH = 4096;
    parameter [31:0] BASE = 0;
    reg [WIDTH-1:0] memory[0:DEPTH-1];
    reg [8*1024-1:0] load_name, dump_name;

    initial begin
        if ($value$plusargs("load=%s", load_name)) $load_file_read(load_name, memory, BASE);
        if ($test$plusargs("partly")) begin
            memory[1][3:0] = 4'bx01z;
            memory[2] = {WIDTH{1'bx}};
        end
        if ($value$plusargs("dump=%s", dump_name))
            $load_file_write(dump_name, memory, BASE, BASE + DEPTH - 1, BASE);
        $finish;
    end
endmodule
