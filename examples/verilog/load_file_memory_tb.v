// Loads the load file named by +load=FILE into a memory, writes the words it
// loaded back into +dump=FILE (if given), and finishes. WIDTH and DEPTH as
// parameters.
// With Icarus Verilog:
//   iverilog -g2005 -P load_file_memory_tb.WIDTH=32 -o tb.vvp load_file_memory.v load_file_memory_tb.v
//   vvp -n tb.vvp +load=image.mem +dump=dump.mem
// With Verilator (5.006 or later):
//   $ verilator --binary -GWIDTH=32 --top-module load_file_memory_tb load_file_memory.v load_file_memory_tb.v
//   obj_dir/Vload_file_memory_tb +load=image.mem +dump=dump.mem
module load_file_memory_tb;
    parameter WIDTH = 32;
    parameter DEPTH = 4096;
    reg [8*1024-1:0] load_name, dump_name;

    load_file_memory #(.WIDTH(WIDTH), .DEPTH(DEPTH)) memory ();

    initial begin
        if (!$value$plusargs("load=%s", load_name))
            $fatal(1, "usage: +load=LOAD_FILE [+dump=LOAD_FILE]");
        memory.load(load_name);
        if ($value$plusargs("dump=%s", dump_name) && memory.any_loaded)
            memory.dump(dump_name, memory.first_loaded, memory.last_loaded);
        $finish;
    end
endmodule
