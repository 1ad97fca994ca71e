-- Loading a load file, as bin2load writes it, into a memory of words, and
-- writing a memory back as one. VHDL-2008, std.textio only. Copy it into
-- your design:
--
--   use work.load_file_pkg.all;
--   ...
--   -- firmware linked at 0x80000000: bin2load firmware.bin firmware.mem 32 80000000
--   constant base : word_address := x"20000000";  -- its word address
--   variable ram : word_array_pointer := new word_array(0 to 65535)(31 downto 0);
--   variable first, last : word_address;
--   ...
--   load_load_file("firmware.mem", ram.all, base, first, last);  -- stops at a bad line
--   dump_load_file("dump.mem", ram.all, base, base, base + 65535);  -- the whole memory
--
-- Addresses are load-file word addresses (the byte address divided by the
-- word size), up to FFFFFFFF; `base` is the word address of the memory's
-- lowest element. Without a base, as in the first versions, the memory's
-- indexes are the word addresses. A memory allocated with `new`, as above,
-- stays off the process's stack whatever its size, on every simulator.
--
-- The word width is the memory's: 16, 32 or 64 bits. A load file is read as
-- bin2load writes it and as people leave it: lines beginning with $ (the
-- header) skipped, then one record a line: an address of 1 to 8 hex digits,
-- spaces or tabs, and a value of exactly width/4 hex digits, in either case;
-- blank lines skipped; LF or CR LF. Anything else, a value of another digit
-- count, or an address outside the memory stops the simulation (severity
-- failure) with the file's name and the line's number.
--
-- A dump leaves out the words whose every bit is unknown (neither 0, 1, L
-- nor H: never written), which load2bin reads back as zeros, so that the
-- dump of a memory loaded in part reads back to the image. A word with only
-- some bits unknown is written with 0 for them, and one warning at the end
-- counts such words.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;

package load_file_pkg is
    type word_array is array (natural range <>) of std_logic_vector;
    type word_array_pointer is access word_array;
    subtype word_address is unsigned(31 downto 0);

    -- The word address written in `hex`, 1 to 8 hex digits: for a base
    -- given as a string generic (-gBASE=20000000).
    function to_word_address(hex : string) return word_address;

    -- Loads the records of `file_name` into `memory`, whose lowest element
    -- has the word address `base`; `first` and `last` are the lowest and
    -- highest word address loaded (first > last: none).
    procedure load_load_file(file_name : in string; memory : inout word_array;
                             base : in word_address; first, last : out word_address);

    -- Writes the words at word addresses `first` to `last` of `memory`, whose
    -- lowest element has the word address `base`, as bin2load writes them:
    -- the header when `first` is 0, then one record a word, upper case;
    -- words never written left out.
    procedure dump_load_file(file_name : in string; memory : in word_array;
                             base, first, last : in word_address);

    -- The same with the memory's indexes as word addresses: `first` and
    -- `last` are indexes, first > last when nothing was loaded.
    procedure load_load_file(file_name : in string; memory : inout word_array;
                             first, last : out integer);
    procedure dump_load_file(file_name : in string; memory : in word_array;
                             first, last : in natural);
end package;

package body load_file_pkg is
    -- The value of a hex digit in either case, or -1.
    function hex_value(c : character) return integer is
    begin
        case c is
            when '0' to '9' => return character'pos(c) - character'pos('0');
            when 'A' to 'F' => return character'pos(c) - character'pos('A') + 10;
            when 'a' to 'f' => return character'pos(c) - character'pos('a') + 10;
            when others => return -1;
        end case;
    end function;

    function is_blank(c : character) return boolean is
    begin
        return c = ' ' or c = HT;
    end function;

    function to_word_address(hex : string) return word_address is
        variable address : word_address := (others => '0');
    begin
        assert hex'length >= 1 and hex'length <= 8
            report "not a word address: " & hex severity failure;
        for at in hex'range loop
            assert hex_value(hex(at)) >= 0 report "not a word address: " & hex severity failure;
            address := address(27 downto 0) & to_unsigned(hex_value(hex(at)), 4);
        end loop;
        return address;
    end function;

    -- The memory's range for a message: its first and last word address.
    function word_or_words(count : natural) return string is
    begin
        if count = 1 then
            return " word";
        end if;
        return " words";
    end function;

    function range_of(memory : word_array; base : word_address) return string is
    begin
        return to_hstring(base) & " to " & to_hstring(base + (memory'length - 1)) & ", "
               & integer'image(memory'length) & " words";
    end function;

    function in_memory(address : word_address; memory : word_array; base : word_address)
        return boolean is
    begin
        return address >= base and address - base < to_unsigned(memory'length, 33);
    end function;

    procedure load_load_file(file_name : in string; memory : inout word_array;
                             base : in word_address; first, last : out word_address) is
        constant width : natural := memory(memory'low)'length;
        file load_file : text;
        variable status : file_open_status;
        variable text_line : line;
        variable line_number : natural := 0;
        variable at, stop, digits : natural;
        variable address : word_address;
        variable value : std_logic_vector(width - 1 downto 0);
        variable lowest : word_address := (others => '1');
        variable highest : word_address := (others => '0');

        procedure refuse(what : string) is
        begin
            report file_name & ":" & integer'image(line_number) & ": " & what severity failure;
        end procedure;
    begin
        assert base + (memory'length - 1) >= base
            report "a memory at word address " & to_hstring(base) & " of "
                   & integer'image(memory'length) & " words passes FFFFFFFF" severity failure;
        file_open(status, load_file, file_name, read_mode);
        assert status = open_ok report file_name & ": cannot open the load file" severity failure;
        while not endfile(load_file) loop
            readline(load_file, text_line);
            line_number := line_number + 1;
            stop := text_line'length;  -- the line's end, a CR before it dropped
            if stop > 0 and text_line(stop) = CR then
                stop := stop - 1;
            end if;
            at := 1;
            if stop > 0 and text_line(1) = '$' then
                next;  -- a header line
            end if;
            while at <= stop and is_blank(text_line(at)) loop
                at := at + 1;
            end loop;
            if at > stop then
                next;  -- a blank line
            end if;

            address := (others => '0');
            digits := 0;
            -- Shifted by slices: under GHDL's llvm backend every & in this
            -- loop takes stack that is not given back until the load ends.
            while at <= stop and hex_value(text_line(at)) >= 0 loop
                address(31 downto 4) := address(27 downto 0);
                address(3 downto 0) := to_unsigned(hex_value(text_line(at)), 4);
                digits := digits + 1;
                at := at + 1;
            end loop;
            if digits < 1 or digits > 8 or at > stop or not is_blank(text_line(at)) then
                refuse("not a record");
            end if;
            while at <= stop and is_blank(text_line(at)) loop
                at := at + 1;
            end loop;
            value := (others => '0');
            digits := 0;
            while at <= stop and hex_value(text_line(at)) >= 0 loop
                value(width - 1 downto 4) := value(width - 5 downto 0);
                value(3 downto 0) := std_logic_vector(to_unsigned(hex_value(text_line(at)), 4));
                digits := digits + 1;
                at := at + 1;
            end loop;
            while at <= stop and is_blank(text_line(at)) loop
                at := at + 1;
            end loop;
            if digits = 0 or at <= stop then
                refuse("not a record");
            end if;
            if digits /= width / 4 then
                refuse("a value of " & integer'image(digits) & " digits, not "
                       & integer'image(width / 4));
            end if;
            if not in_memory(address, memory, base) then
                refuse("address " & to_hstring(address) & " outside the memory: "
                       & range_of(memory, base));
            end if;
            memory(memory'low + to_integer(address - base)) := value;
            if address < lowest then
                lowest := address;
            end if;
            if address > highest then
                highest := address;
            end if;
        end loop;
        file_close(load_file);
        first := lowest;
        last := highest;
    end procedure;

    procedure dump_load_file(file_name : in string; memory : in word_array;
                             base, first, last : in word_address) is
        constant width : natural := memory(memory'low)'length;
        file load_file : text;
        variable status : file_open_status;
        variable text_line : line;
        variable digits : string(1 to 8);
        variable shown : positive;
        variable address, first_partly_unknown : word_address;
        variable word : std_logic_vector(width - 1 downto 0);
        variable written : boolean;
        variable partly_unknown : natural := 0;
    begin
        assert first > last or (in_memory(first, memory, base) and in_memory(last, memory, base))
            report file_name & ": dump of " & to_hstring(first) & " to " & to_hstring(last)
                   & " outside the memory: " & range_of(memory, base) severity failure;
        file_open(status, load_file, file_name, write_mode);
        assert status = open_ok report file_name & ": cannot write the load file" severity failure;
        if first = 0 then
            write(text_line, string'("$INSTANCE u_ddr4qt__u_ddr_sp2ck"));
            writeline(load_file, text_line);
            write(text_line, string'("$RADIX    HEX"));
            writeline(load_file, text_line);
            write(text_line, string'("$ADDRESS   0    3fffff"));
            writeline(load_file, text_line);
        end if;
        if first <= last then
            for offset in 0 to to_integer(last - first) loop
                address := first + offset;
                word := to_X01(memory(memory'low + to_integer(address - base)));
                written := true;
                if is_x(word) then
                    written := false;
                    for k in word'range loop
                        written := written or word(k) /= 'X';
                        if word(k) = 'X' then
                            word(k) := '0';
                        end if;
                    end loop;
                    if written then
                        if partly_unknown = 0 then
                            first_partly_unknown := address;
                        end if;
                        partly_unknown := partly_unknown + 1;
                    end if;
                end if;
                if written then
                    digits := to_hstring(address);
                    shown := 1;  -- the address without leading zeros
                    while shown < 8 and digits(shown) = '0' loop
                        shown := shown + 1;
                    end loop;
                    write(text_line, digits(shown to 8));  -- no &: see the load
                    write(text_line, string'("   "));
                    write(text_line, to_hstring(word));
                    writeline(load_file, text_line);
                end if;
            end loop;
        end if;
        file_close(load_file);
        assert partly_unknown = 0
            report file_name & ": " & integer'image(partly_unknown)
                   & word_or_words(partly_unknown)
                   & " with some bits unknown, written with 0 for them; the first at address "
                   & to_hstring(first_partly_unknown) severity warning;
    end procedure;

    procedure load_load_file(file_name : in string; memory : inout word_array;
                             first, last : out integer) is
        variable lowest, highest : word_address;
    begin
        load_load_file(file_name, memory, to_unsigned(memory'low, 32), lowest, highest);
        if lowest > highest then
            first := memory'high + 1;
            last := memory'low - 1;
        else
            first := to_integer(lowest);
            last := to_integer(highest);
        end if;
    end procedure;

    procedure dump_load_file(file_name : in string; memory : in word_array;
                             first, last : in natural) is
    begin
        dump_load_file(file_name, memory, to_unsigned(memory'low, 32), to_unsigned(first, 32),
                       to_unsigned(last, 32));
    end procedure;
end package body;
