// Loads the load file named by +load=FILE into a memory of DEPTH words of
// WIDTH bits whose first word has the load-file word address BASE, writes
// back into +dump=FILE (if given) the words from the first to the last it
// loaded, or with +whole the whole memory, and finishes.
// With Icarus Verilog, for an image of up to 65536 words of 32 bits that
// bin2load converted from start address 80000000 (word address 20000000):
//   $ iverilog -g2005 -P load_file_memory_tb.WIDTH=32 -P load_file_memory_tb.DEPTH=65536 \
//       -P "load_file_memory_tb.BASE='h20000000" -o tb.vvp load_file_memory.v load_file_memory_tb.v
//   $ vvp -n tb.vvp +load=image.mem +dump=dump.mem
// With Verilator (5.006 or later):
//   $ verilator --binary -GWIDTH=32 -GDEPTH=65536 "-GBASE='h20000000" \
//       --top-module load_file_memory_tb load_file_memory.v load_file_memory_tb.v
//   $ obj_dir/Vload_file_memory_tb +load=image.mem +dump=dump.mem
module load_file_memory_tb;
    parameter WIDTH = 32;
    parameter DEPTH = 4096;
    parameter [31:0] BASE = 0;
    reg [8*1024-1:0] load_name, dump_name;

    load_file_memory #(.WIDTH(WIDTH), .DEPTH(DEPTH), .BASE(BASE)) memory ();

    initial begin
        if (!$value$plusargs("load=%s", load_name))
            $fatal(1, "usage: +load=LOAD_FILE [+dump=LOAD_FILE [+whole]]");
        memory.load(load_name);
        if ($value$plusargs("dump=%s", dump_name)) begin
            if ($test$plusargs("whole"))
                memory.dump(dump_name, BASE, BASE + DEPTH - 1);
            else if (memory.any_loaded)
                memory.dump(dump_name, memory.first_loaded, memory.last_loaded);
        end
        $finish;
    end
endmodule
