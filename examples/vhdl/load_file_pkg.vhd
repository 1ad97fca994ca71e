-- Loading a load file, as bin2load writes it, into a memory of words, and
-- writing a memory back as one. VHDL-2008, std.textio only. Copy it into
-- your design:
--
--   use work.load_file_pkg.all;
--   ...
--   variable ram : word_array(0 to 65535)(31 downto 0);
--   variable first, last : integer;
--   ...
--   load_load_file("firmware.mem", ram, first, last);  -- stops at a bad line
--   dump_load_file("dump.mem", ram, 0, 65535);         -- bin2load's format
--
-- The word width is the memory's: 16, 32 or 64 bits. A load file is read as
-- bin2load writes it and as people leave it: lines beginning with $ (the
-- header) skipped, then one record a line: an address of 1 to 8 hex digits,
-- spaces or tabs, and a value of exactly width/4 hex digits, in either case;
-- blank lines skipped; LF or CR LF. Anything else, a value of another digit
-- count, or an address past the memory stops the simulation (severity
-- failure) with the file's name and the line's number.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;

package load_file_pkg is
    type word_array is array (natural range <>) of std_logic_vector;

    -- Loads the records of `file_name` into `memory`; `first` and `last`
    -- are the lowest and highest word address loaded (first > last: none).
    procedure load_load_file(file_name : in string; memory : inout word_array;
                             first, last : out integer);

    -- Writes words `first` to `last` of `memory` as bin2load writes them: the
    -- header when `first` is 0, then one record a word, upper case.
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

    procedure load_load_file(file_name : in string; memory : inout word_array;
                             first, last : out integer) is
        constant width : natural := memory(memory'low)'length;
        file load_file : text;
        variable status : file_open_status;
        variable text_line : line;
        variable line_number : natural := 0;
        variable at, stop, digits : natural;
        variable address : unsigned(31 downto 0);
        variable value : std_logic_vector(width - 1 downto 0);
        variable lowest, highest : integer;

        procedure refuse(what : string) is
        begin
            report file_name & ":" & integer'image(line_number) & ": " & what severity failure;
        end procedure;
    begin
        file_open(status, load_file, file_name, read_mode);
        assert status = open_ok report file_name & ": cannot open the load file" severity failure;
        lowest := memory'high + 1;
        highest := memory'low - 1;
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
            while at <= stop and hex_value(text_line(at)) >= 0 loop
                address := address(27 downto 0) & to_unsigned(hex_value(text_line(at)), 4);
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
                value := value(width - 5 downto 0)
                         & std_logic_vector(to_unsigned(hex_value(text_line(at)), 4));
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
            if address > to_unsigned(memory'high, 32) or address < to_unsigned(memory'low, 32) then
                refuse("address " & to_hstring(address) & " past the memory's words");
            end if;
            memory(to_integer(address)) := value;
            lowest := minimum(lowest, to_integer(address));
            highest := maximum(highest, to_integer(address));
        end loop;
        file_close(load_file);
        first := lowest;
        last := highest;
    end procedure;

    procedure dump_load_file(file_name : in string; memory : in word_array;
                             first, last : in natural) is
        file load_file : text;
        variable status : file_open_status;
        variable text_line : line;
        variable digits : string(1 to 8);
        variable shown : positive;
    begin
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
        for address in first to last loop
            digits := to_hstring(to_unsigned(address, 32));
            shown := 1;  -- the address without leading zeros
            while shown < 8 and digits(shown) = '0' loop
                shown := shown + 1;
            end loop;
            write(text_line, digits(shown to 8) & "   " & to_hstring(memory(address)));
            writeline(load_file, text_line);
        end loop;
        file_close(load_file);
    end procedure;
end package body;
