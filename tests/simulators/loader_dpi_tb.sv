// Loads +load=FILE into a memory of DEPTH words of WIDTH bits at word
// address BASE through load_file_pkg and dumps the whole memory into
// +dump=FILE.
module loader_dpi_tb;
    import load_file_pkg::*;
    parameter int WIDTH = 32;
    parameter int DEPTH = 4096;
    parameter bit [31:0] BASE = 0;
    logic [WIDTH-1:0] memory[0:DEPTH-1];
    string load_name, dump_name;

    initial begin
        if ($value$plusargs("load=%s", load_name)) begin
            if (WIDTH == 16) load_file_read16(load_name, memory, BASE);
            else if (WIDTH == 32) load_file_read32(load_name, memory, BASE);
            else load_file_read64(load_name, memory, BASE);
        end
        if ($value$plusargs("dump=%s", dump_name)) begin
            if (WIDTH == 16) load_file_write16(dump_name, memory, BASE, BASE + DEPTH - 1, BASE);
            else if (WIDTH == 32) load_file_write32(dump_name, memory, BASE, BASE + DEPTH - 1, BASE);
            else load_file_write64(dump_name, memory, BASE, BASE + DEPTH - 1, BASE);
        end
        $finish;
    end
endmodule
