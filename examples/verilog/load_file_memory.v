// A memory of DEPTH words of WIDTH bits (16, 32 or 64) that loads a load
// file, as bin2load writes it, and writes itself back as one. IEEE
// 1364-2005 but for $fatal, which Icarus Verilog, Verilator and the
// commercial simulators all take. Copy it into your testbench:
//
//   load_file_memory #(.WIDTH(32), .DEPTH(65536)) ram ();
//   initial begin
//     ram.load("firmware.mem");        // stops the simulation at a bad line
//     ...
//     ram.dump("dump.mem", 0, 65535);  // words 0 to 65535, as bin2load writes them
//   end
//
// A load file is read as bin2load writes it and as people leave it: lines
// beginning with $ (the header) skipped, then one record a line: an address
// of 1 to 8 hex digits, spaces or tabs, and a value of exactly WIDTH/4 hex
// digits, in either case; blank lines skipped; LF or CR LF. Anything else, a
// value of another digit count, or an address past DEPTH stops the
// simulation with the file's name and the line's number.
module load_file_memory #(
    parameter WIDTH = 32,
    parameter DEPTH = 1024
) ();
    localparam DIGITS = WIDTH / 4;
    localparam INDEX_BITS = $clog2(DEPTH);
    localparam LF = 10, CR = 13, END_OF_FILE = -1;

    reg [WIDTH-1:0] words[0:DEPTH-1];
    // The lowest and highest word address the last load wrote, if any.
    reg any_loaded;
    reg [31:0] first_loaded, last_loaded;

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
                        if (address >= DEPTH)
                            $fatal(1, "%0s:%0d: address %0h past the memory's %0d words",
                                   file_name, line, address, DEPTH);
                        words[address[INDEX_BITS-1:0]] = value;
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

    // Writes words `first` to `last` as bin2load writes them: the header when
    // `first` is 0, then one record a word, upper case, LF line ends.
    task dump;
        input [8*1024-1:0] file_name;
        input [31:0] first, last;
        integer fd, k;
        reg [32:0] address;  // one bit more, so that the loop ends after FFFFFFFF
        begin
            fd = $fopen(file_name, "w");
            if (fd == 0) $fatal(1, "%0s: cannot write the load file", file_name);
            if (first == 0)
                $fwrite(fd, "$INSTANCE u_ddr4qt__u_ddr_sp2ck\n$RADIX    HEX\n$ADDRESS   0    3fffff\n");
            for (address = {1'b0, first}; address <= {1'b0, last}; address = address + 1) begin
                for (k = significant_digits(address[31:0]) - 1; k >= 0; k = k - 1)
                    $fwrite(fd, "%c", hex_digit(address[4*k+:4]));
                $fwrite(fd, "   ");
                for (k = DIGITS - 1; k >= 0; k = k - 1)
                    $fwrite(fd, "%c", hex_digit(words[address[INDEX_BITS-1:0]][4*k+:4]));
                $fwrite(fd, "\n");
            end
            $fclose(fd);
        end
    endtask
endmodule
