// Dumps a memory of eight words at word address 10 into partly.mem: one
// known word, two partly unknown, one all z, the rest never written.
module partly_unknown_tb;
    load_file_memory #(.WIDTH(16), .DEPTH(8), .BASE('h10)) memory ();

    initial begin
        memory.words[0] = 16'h1234;
        memory.words[1] = 16'h12xx;
        memory.words[3] = 16'hzzzz;
        memory.words[4] = 16'bxxxxxxxxxxxxzx11;
        memory.dump("partly.mem", 'h10, 'h17);
        $finish;
    end
endmodule
