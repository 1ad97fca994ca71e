// A memory of DEPTH words of WIDTH bits (16, 32 or 64) that loads a load
// file, as bin2load writes it, and writes itself back as one. Its first word
// has the load-file word address BASE. IEEE 1364-2005 but for $fatal and
// $warning, which Icarus Verilog, Verilator and the commercial simulators
// all take. Copy it into your testbench:
//
//   // firmware linked at 0x80000000: bin2load firmware.bin firmware.mem 32 80000000
//   load_file_memory #(.WIDTH(32), .DEPTH(65536), .BASE(32'h20000000)) ram ();
//   initial begin
//     ram.load("firmware.mem");  // stops the simulation at a bad line
//     ...
//     ram.dump("dump.mem", 32'h20000000, 32'h2000FFFF);  // the whole memory
//   end
//
// Addresses are load-file word addresses: the byte address divided by the
// word size (WIDTH / 8), so BASE is the memory's byte address / 4 at width
// 32. A load file is read as bin2load writes it and as people leave it:
// lines beginning with $ (the header) skipped, then one record a line: an
// address of 1 to 8 hex digits, spaces or tabs, and a value of exactly
// WIDTH/4 hex digits, in either case; blank lines skipped; LF or CR LF.
// Anything else, a value of another digit count, or an address outside
// BASE to BASE+DEPTH-1 stops the simulation with the file's name and the
// line's number.
//
// A dump leaves out the words whose every bit is unknown (x or z: never
// written), which load2bin reads back as zeros, so that the dump of a memory
// loaded in part reads back to the image. A word with only some bits
// unknown is written with 0 for them, and one warning at the end counts
// such words. Two-state simulators (Verilator) have no unknown bits: there
// a word never written is 0, and is dumped as 0.
module load_file_memory #(
    parameter WIDTH = 32,
    parameter DEPTH = 1024,
    parameter [31:0] BASE = 0
) ();
    localparam DIGITS = WIDTH / 4;
    localparam INDEX_BITS = DEPTH > 1 ? $clog2(DEPTH) : 1;
    localparam LF = 10, CR = 13, END_OF_FILE = -1;
    // The memory's last word address; one bit more to see it pass FFFFFFFF.
    localparam [32:0] LAST = 33'd0 + BASE + DEPTH - 1;

    reg [WIDTH-1:0] words[0:DEPTH-1];
    // The lowest and highest word address the last load wrote, if any.
    reg any_loaded;
    reg [31:0] first_loaded, last_loaded;

    initial
        if (LAST > 33'hFFFFFFFF)
            $fatal(1, "load_file_memory: BASE %h and DEPTH %0d pass word address FFFFFFFF",
                   BASE, DEPTH);

    function in_memory;  // whether a word address is one of the memory's words
        input [31:0] address;
        reg [31:0] offset;  // wraps below BASE, past every word
        begin
            offset = address - BASE;
            in_memory = offset < DEPTH;
        end
    endfunction

    function [INDEX_BITS-1:0] index_of;  // the word at a word address in the memory
        input [31:0] address;
        reg [31:0] offset;
        begin
            offset = address - BASE;
            index_of = offset[INDEX_BITS-1:0];
        end
    endfunction

    function integer hex_value;  // of a hex digit in either case, or -1
        input integer c;
        begin
            if (c >= "0" && c <= "9") hex_value = c - "0";
            else if (c >= "A" && c <= "F") hex_value = c - "A" + 10;
            else if (c >= "a" && c <= "f") hex_value = c - "a" + 10;
            else hex_value = -1;
        end
    endfunction

    function [7:0] hex_digit;  // in upper case, as bin2load writes it
        input [3:0] nibble;
        hex_digit = nibble < 4'd10 ? 8'h30 + {4'h0, nibble} : 8'h37 + {4'h0, nibble};
    endfunction

    function integer significant_digits;  // of an address, without leading zeros
        input [31:0] address;
        integer k;
        begin
            significant_digits = 1;
            for (k = 1; k < 8; k = k + 1)
                if (address[4*k+:4] != 4'h0) significant_digits = k + 1;
        end
    endfunction

    task load;
        input [8*1024-1:0] file_name;
        integer fd, c, digit, line, digits, address_digits;
        reg [31:0] address;
        reg [WIDTH-1:0] value;
        begin
            fd = $fopen(file_name, "r");
            if (fd == 0) $fatal(1, "%0s: cannot open the load file", file_name);
            any_loaded = 0;
            first_loaded = 0;
            last_loaded = 0;
            line = 1;
            c = $fgetc(fd);
            while (c != END_OF_FILE) begin
                if (c == "$") begin  // a header line
                    while (c != LF && c != END_OF_FILE) c = $fgetc(fd);
                end else begin
                    while (c == " " || c == "\t") c = $fgetc(fd);
                    if (c == CR) c = $fgetc(fd);
                    if (c != LF && c != END_OF_FILE) begin  // a record
                        address = 0;
                        address_digits = 0;
                        for (digit = hex_value(c); digit >= 0; digit = hex_value(c)) begin
                            address = {address[27:0], digit[3:0]};
                            address_digits = address_digits + 1;
                            c = $fgetc(fd);
                        end
                        if (address_digits < 1 || address_digits > 8 || (c != " " && c != "\t"))
                            $fatal(1, "%0s:%0d: not a record", file_name, line);
                        while (c == " " || c == "\t") c = $fgetc(fd);
                        value = 0;
                        digits = 0;
                        for (digit = hex_value(c); digit >= 0; digit = hex_value(c)) begin
                            value = {value[WIDTH-5:0], digit[3:0]};
                            digits = digits + 1;
                            c = $fgetc(fd);
                        end
                        while (c == " " || c == "\t") c = $fgetc(fd);
                        if (c == CR) c = $fgetc(fd);
                        if (digits == 0 || (c != LF && c != END_OF_FILE))
                            $fatal(1, "%0s:%0d: not a record", file_name, line);
                        if (digits != DIGITS)
                            $fatal(1, "%0s:%0d: a value of %0d digits, not %0d", file_name, line,
                                   digits, DIGITS);
                        if (!in_memory(address))
                            $fatal(1, "%0s:%0d: address %h outside the memory: %h to %h, %0d words",
                                   file_name, line, address, BASE, LAST[31:0], DEPTH);
                        words[index_of(address)] = value;
                        if (!any_loaded || address < first_loaded) first_loaded = address;
                        if (!any_loaded || address > last_loaded) last_loaded = address;
                        any_loaded = 1;
                    end
                end
                if (c == LF) begin
                    line = line + 1;
                    c = $fgetc(fd);
                end
            end
            $fclose(fd);
        end
    endtask

    // Writes the words at word addresses `first` to `last` as bin2load writes
    // them: the header when `first` is 0, then one record a word, upper case,
    // LF line ends; words never written left out (see above).
    task dump;
        input [8*1024-1:0] file_name;
        input [31:0] first, last;
        integer fd, k, partly_unknown;
        reg [32:0] address;  // one bit more, so that the loop ends after FFFFFFFF
        reg [31:0] first_partly_unknown;
        reg [WIDTH-1:0] word;
        reg written;
        begin
            if (first <= last && !(in_memory(first) && in_memory(last)))
                $fatal(1, "%0s: dump of %h to %h outside the memory: %h to %h, %0d words",
                       file_name, first, last, BASE, LAST[31:0], DEPTH);
            fd = $fopen(file_name, "w");
            if (fd == 0) $fatal(1, "%0s: cannot write the load file", file_name);
            if (first == 0)
                $fwrite(fd, "$INSTANCE u_ddr4qt__u_ddr_sp2ck\n$RADIX    HEX\n$ADDRESS   0    3fffff\n");
            partly_unknown = 0;
            first_partly_unknown = 0;
            for (address = {1'b0, first}; address <= {1'b0, last}; address = address + 1) begin
                word = words[index_of(address[31:0])];
                written = 1;
                // The parity of a word is x or z only where a bit is: never
                // in a two-state simulator, where the rest is not needed.
                if (^word !== 1'b0 && ^word !== 1'b1) begin
                    written = 0;
                    if (word !== {WIDTH{1'bx}}) begin
                        for (k = 0; k < WIDTH; k = k + 1) begin
                            written = written | (word[k] === 1'b0 || word[k] === 1'b1);
                            word[k] = word[k] === 1'b1;
                        end
                        if (written && partly_unknown == 0) first_partly_unknown = address[31:0];
                        if (written) partly_unknown = partly_unknown + 1;
                    end
                end
                if (written) begin
                    for (k = significant_digits(address[31:0]) - 1; k >= 0; k = k - 1)
                        $fwrite(fd, "%c", hex_digit(address[4*k+:4]));
                    $fwrite(fd, "   ");
                    for (k = DIGITS - 1; k >= 0; k = k - 1)
                        $fwrite(fd, "%c", hex_digit(word[4*k+:4]));
                    $fwrite(fd, "\n");
                end
            end
            $fclose(fd);
            if (partly_unknown == 1)
                $warning("%0s: 1 word with some bits unknown, written with 0 for them; the first at address %h",
                         file_name, first_partly_unknown);
            else if (partly_unknown > 1)
                $warning("%0s: %0d words with some bits unknown, written with 0 for them; the first at address %h",
                         file_name, partly_unknown, first_partly_unknown);
        end
    endtask
endmodule
